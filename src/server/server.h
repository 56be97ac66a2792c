// Server: the engine's pool of worker slots with its accept hand-off and the
// worker's accept side; a connection is answered by the serve function given to it
// (AnswerRequest), or with the HTTP busy answer when every other slot serves. Start,
// Stop and the window's destruction.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/gbk_text.h"
#include "http/responses.h"
#include "net/finish_connection.h"
#include "net/tcp_socket.h"
#include "server/control_window.h"
#include "server/worker_thread.h"
#include "upload/part_file.h"
#include "upload/tus_table.h"

namespace lumivo {

constexpr int kSlotCount = 500;            // worker slots, each with a thread of its own
constexpr std::uint16_t kDefaultPort = 80;  // what a port text that is no port selects
constexpr int kAcceptRetryPauseMs = 100;   // pause before retrying an Accept failure that may last
// Seconds the waiter waits for room for the busy answer: none, as a new connection
// has room for it; a client that gives none is closed without it.
constexpr int kBusyAnswerWait = 0;
// Slots whose worker, having served, stays the slot's thread for the next connection;
// above them each connection's thread ends and a thread that never ran takes its place.
constexpr int kSlotsKeepingThreads = 64;
// How long the window's destruction waits for the workers to leave once their
// connections are closed; the program then ends with whatever still runs.
constexpr int kWorkersLeaveMs = 500;
// Seconds a kept connection waits for its client's next request: browsers open a new
// connection cheaply, and a slot held by a silent client serves nobody.
constexpr int kKeptIdleSeconds = 5;

// What SlotControl does to the pool; the values are its 32-bit operation numbers.
enum class SlotOperation : std::int32_t {
  Acquire = 0,       // takes the lowest free slot
  Release = 1,       // frees a slot with a fresh held thread
  TerminateAll = 2,  // ends the pool
};
// SlotControl's "nothing" result.
constexpr int kNoSlot = -1;

// What the engine tells the user through the window, GBK: the message boxes of Start
// and of a listener that failed while serving, and its client log lines.
// 系统出问题,不能创建网络套接字!
extern const char kSocketFailedMessage[];
// 不能绑定 ... 端口 around the port number
extern const char kBindFailedBefore[];
extern const char kBindFailedAfter[];
// 客户来自: before the client's address in the client log
extern const char kClientFromText[];
// 网络监听出错(错误码 ... ),服务器已停止 around the system's error code, a client log line
extern const char kListenFailedLogBefore[];
extern const char kListenFailedLogAfter[];
// 网络监听出错,服务器已停止!
extern const char kListenFailedMessage[];
constexpr int kSocketFailedStyle = kStyleOk + kIconStop;
constexpr int kBindFailedStyle = kStyleOk + kIconExclamation;
constexpr int kListenFailedStyle = kStyleOk + kIconExclamation;

// What Start reads from the window: the port box's text as the user left it and the
// web-root box's text.
struct StartSettings {
  Text portText;
  Text webRoot;
};

class Server {
 public:
  // Serves one accepted connection after the hand-off: reads the request (or, while
  // connections are kept, each request in turn), answers it and returns; the worker
  // then frees its slot and closes the connection.
  // Blocked calls on the connection fail when Stop shuts it down.
  using ServeFunction = std::function<void(Server& server, TcpSocket& connection)>;
  // Makes the socket object a Start listens with (tests hand in failing ones).
  using ListenSocketMaker = std::function<std::unique_ptr<TcpSocket>()>;
  // Asked before a worker thread is made; true makes that creation fail (tests only).
  using ThreadFault = std::function<bool(int slot, bool running)>;

  Server(ControlWindow& window, ServeFunction serve);
  // Stops, waits for the workers that still run, and lets the held ones go. Serve
  // functions must return once Stop has shut their connection down.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Window creation, in this order: the pool with kSlotCount suspended threads,
  // the slot lock, the response texts. Start does nothing until all three are done.
  void BuildPool();
  void CreateSlotLock();
  void BuildResponses();
  // The three steps above at once, for a server without a window.
  void Prepare();

  // Start button: takes the port and the web root from settings, writes the port back,
  // listens, and wakes the lowest free slot to wait in Accept: serving begins and the
  // window is told. Does nothing while serving.
  void Start(const StartSettings& settings);
  // Stop button: closes the listener and shuts down every connection in service; the
  // last waiting worker then ends the serving and tells the window. Harmless while stopped.
  void Stop();
  // From a Start that listened until its last waiter gave up (what the Start button
  // being disabled shows).
  bool Serving() const;
  // The window is being destroyed: the pool ends (SlotOperation::TerminateAll), every connection is
  // closed, and the workers get up to kWorkersLeaveMs to leave. No thread is killed:
  // the program ends next, with whatever still runs (see WorkersRunning).
  void Destroyed();
  // Whether a worker still runs its body; one that does may hold any lock.
  bool WorkersRunning() const;

  // Acquire: the lowest free slot, now busy; 0 when none; kNoSlot once stopping.
  // Release: slot gets a fresh suspended thread, no connection, and is free.
  // TerminateAll: the pool ends: acquire and release do nothing after, and each
  // running worker leaves once it sees it or its connection closes; held threads stay
  // held until the pool or the process goes.
  // Returns kNoSlot for Release and TerminateAll.
  int SlotControl(SlotOperation operation, int slot);

  // What a serve function uses.
  ControlWindow& Window() { return Window_; }
  const ResponseTexts& Responses() const { return Texts_; }
  // WebRoot and ServerPort of the latest Start, read safely while a new Start writes them.
  Text CurrentWebRoot() const;
  std::uint16_t CurrentPort() const;
  // Whether a folder without an index page is answered with a listing of it; off
  // until the window turns it on, and read afresh by every request.
  bool ListsFolders() const { return ListFolders_.load(); }
  void SetListFolders(bool on) { ListFolders_.store(on); }
  // Whether an answered connection stays open for the client's next request: while
  // sharing with a phone (folders listed, or turned on here), read afresh by every
  // request. Off, every connection carries one request. Uploads keep them too.
  bool KeepsConnections() const {
    return KeepConnections_.load() || ListFolders_.load() || AllowUploads_.load();
  }
  void SetKeepConnections(bool on) { KeepConnections_.store(on); }
  // Whether clients may send files into the web root's folders (POST, PUT, tus); off
  // until the window turns it on, read afresh by every request. Off, those methods get 405.
  bool AllowsUploads() const { return AllowUploads_.load(); }
  void SetAllowUploads(bool on) { AllowUploads_.store(on); }
  // The resumable uploads open now, each waiting for its next bytes; all of them are
  // removed with their parts at Stop and when the window goes.
  TusTable<PartFile>& ResumableUploads() { return ResumableUploads_; }
  // For a serve function between two requests on a kept connection: waits up to
  // kKeptIdleSeconds for the next request's first bytes, which it puts in received.
  // The slot stays open to a newcomer meanwhile: when free slots run short, the
  // connection is shut down and its worker waits in Accept instead. False when
  // nothing came, the client closed, or the slot was given up.
  bool AwaitNextRequest(TcpSocket& connection, Bytes& received);
  // The key every target must start with while the private address is on, null while
  // it is off; an empty key (none could be made) lets nothing through. Read afresh by
  // every request, so a replaced key stops opening anything at once.
  std::shared_ptr<const Text> AddressKey() const;
  void SetAddressKey(std::shared_ptr<const Text> key);
  // The slot of the worker calling; 0 on any other thread.
  static int CurrentSlot();

  // The slot table as it stands, for tests.
  int PoolSize() const;
  bool IsSlotBusy(int slot) const;
  // Connections being served (busy slots that do not wait in Accept).
  int ConnectionsInService() const;
  SocketHandle SlotSocket(int slot) const;
  // The slot's current thread object (null when none could be made) and whether it ran.
  const WorkerThread* SlotThread(int slot) const;
  bool SlotThreadStarted(int slot) const;

  // Replaces how listening sockets are made; call before Start.
  void SetListenSocketMaker(ListenSocketMaker maker);
  // Makes chosen worker-thread creations fail; call before BuildPool.
  void SetThreadFaultForTesting(ThreadFault fault);

 private:
  // The listening socket of one Start. The waiter of that run holds it while in
  // Accept, so the object outlives every use of it.
  struct Listener {
    std::unique_ptr<TcpSocket> Socket;
    bool Closed = false;  // set under SlotLock by Stop, or by the waiter that gave up on it
    // Workers holding the waiting on it, in Accept or on their way there; under SlotLock.
    // The last of them to give up on a closed listener ends the serving.
    int Waiters = 0;
  };

  // The body of every worker thread: waits in Accept, hands the waiting on, serves.
  void ConnectionWorker(int slot);
  // Steps of one worker, until it frees its slot or leaves it to another thread.
  void WaitAndServe(int slot);
  // Waits in Accept on the listener, or when it holds none on the one the slot's
  // thread was let go to wait on, retrying failures that concern one connection or
  // pass; false once the wait is over, with failure set to the error when it was the
  // caller that found the listener itself unusable (else 0).
  bool AcceptConnection(int slot, std::shared_ptr<Listener>& listener, TcpSocket& connection, int& failure);
  // Tells the client log and the user that the listener failed with error and the
  // serving has ended.
  void ReportListenerFailed(int error);
  // Puts the connection's handle in the slot's entry; false when Stop came first.
  bool RegisterConnection(int slot, const Listener& listener, SocketHandle handle);
  // Clears the slot's entry, so that Stop no longer reaches the handle.
  void ForgetConnection(int slot);
  // A waiter whose listener is gone frees its slot, and the last one ends the serving.
  void EndWaiting(int slot, std::shared_ptr<Listener>& listener);
  // What becomes of a connection a waiter has just taken.
  enum class Taken {
    Ending,          // the pool is ending: closed unanswered, the slot kept
    ListenerClosed,  // Stop came first: closed unanswered, the waiting ends
    Busy,            // kSlotCount - 1 in service, or no slot left to wait: the busy answer
    InService,       // served; the lowest free slot took the waiting on if the caller was the last
  };
  // Under SlotLock, for the waiter that has just taken a connection.
  Taken TakeConnectionLocked(const std::shared_ptr<Listener>& listener);
  // Under SlotLock, for a worker that has served: the listener it waits on again, or
  // null when it is to free its slot.
  std::shared_ptr<Listener> WaitAgainLocked();
  // The worker's last step: it is counted out.
  void WorkerFinished();
  // Serving begins or ends, and the window hears it in the order of the changes.
  void SetServing(bool serving);

  // Under SlotLock: the operations of SlotControl.
  int AcquireLocked();
  void ReleaseLocked(int slot);
  void TerminateAllLocked();
  // Under SlotLock: shuts an idle kept connection down and hands its worker the
  // waiting on listener; false when no connection is idle.
  bool ReclaimIdleLocked(const std::shared_ptr<Listener>& listener);
  // Under SlotLock: lets the slot's suspended thread run as a waiter on listener.
  void ResumeLocked(int slot, const std::shared_ptr<Listener>& listener);
  // A new thread for slot, or null.
  std::unique_ptr<WorkerThread> MakeThread(int slot, bool running);
  // Holds SlotLock, or nothing before it exists.
  std::unique_lock<std::mutex> LockSlots() const;

  ControlWindow& Window_;
  ServeFunction Serve_;
  ListenSocketMaker MakeListenSocket_;
  ThreadFault ThreadFault_;

  // The slot table, 1-based (element 0 unused); every entry read and written under SlotLock.
  int SlotCount = 0;
  std::vector<std::unique_ptr<WorkerThread>> SlotThreads;
  std::vector<SocketHandle> SlotSockets;
  std::vector<int> SlotBusy;
  // Slots whose kept connection waits for its next request and may be given up.
  std::vector<int> SlotIdle;
  std::unique_ptr<std::mutex> SlotLock;
  int Stopping = 0;
  // The listener of the latest Start, null after Stop; under SlotLock.
  std::shared_ptr<Listener> ListenSocket;
  // The listener a slot's thread was let go to wait on, until it takes it; under SlotLock.
  std::vector<std::shared_ptr<Listener>> SlotListeners;
  // Workers serving a connection; under SlotLock.
  int InService_ = 0;
  // Worker bodies let run and not yet finished; under SlotLock.
  int RunningWorkers_ = 0;
  std::condition_variable RunningDone_;

  // Written by Start on the window's thread, read by workers of any run.
  mutable std::mutex SettingsLock_;
  std::uint16_t ServerPort = 0;
  Text WebRoot;
  // Set by Start, cleared by the last waiter; changed together with telling the window.
  mutable std::mutex ServingLock_;
  bool Serving_ = false;

  // Written by the window's menu at any time, read by workers.
  std::atomic<bool> ListFolders_{false};
  std::atomic<bool> KeepConnections_{false};
  std::atomic<bool> AllowUploads_{false};
  mutable std::mutex KeyLock_;
  std::shared_ptr<const Text> AddressKey_;  // under KeyLock_

  TusTable<PartFile> ResumableUploads_;

  // Built once before the first Start, read-only afterwards.
  ResponseTexts Texts_;
  bool TextsBuilt_ = false;

  // Closes the connections that waiters answered busy once their clients have read
  // the answer: one thread for all of them.
  ConnectionFinisher Finisher_;
};

}  // namespace lumivo
