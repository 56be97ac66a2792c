// The server engine: slot pool, accept hand-off, Start, Stop and destruction.
//
// Who touches what: every slot-table entry, Stopping and ListenSocket are read and
// written under SlotLock only. A connection is closed once, by its own worker, after
// its entry was cleared under the lock; Stop only shuts down the handles it finds
// registered, so it never reaches a handle the system may have handed out again.
// The waiting role passes from worker to worker: Start gives it to one slot; the
// last waiter to take a connection passes it on to the lowest free slot; a worker
// that has served waits again while fewer than kWaitersKept do, else frees its
// slot. Waiters whose listener is gone free their slots, and the last of them
// ends the serving, which lets the next Start begin. A kept connection waiting for
// its client's next request is marked idle in the table; a newcomer that would be
// answered busy shuts one down instead, and its worker becomes a waiter.
#include "server/server.h"

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "base/file_sys.h"
#include "http/answers.h"
#include "net/finish_connection.h"
#include "server/send_body.h"
#include "server/listener_stop.h"

namespace lumivo {

// 系统出问题,不能创建网络套接字!
const char kSocketFailedMessage[] =
    "\xCF\xB5\xCD\xB3\xB3\xF6\xCE\xCA\xCC\xE2,\xB2\xBB\xC4\xDC\xB4\xB4\xBD\xA8\xCD\xF8\xC2\xE7\xCC\xD7\xBD\xD3\xD7\xD6!";
// 不能绑定
const char kBindFailedBefore[] = "\xB2\xBB\xC4\xDC\xB0\xF3\xB6\xA8";
// 端口
const char kBindFailedAfter[] = "\xB6\xCB\xBF\xDA";
// 客户来自:
const char kClientFromText[] = "\xBF\xCD\xBB\xA7\xC0\xB4\xD7\xD4:";
// 网络监听出错(错误码
const char kListenFailedLogBefore[] = "\xCD\xF8\xC2\xE7\xBC\xE0\xCC\xFD\xB3\xF6\xB4\xED(\xB4\xED\xCE\xF3\xC2\xEB";
// ),服务器已停止 and the line end
const char kListenFailedLogAfter[] = "),\xB7\xFE\xCE\xF1\xC6\xF7\xD2\xD1\xCD\xA3\xD6\xB9\r\n";
// 网络监听出错,服务器已停止!
const char kListenFailedMessage[] =
    "\xCD\xF8\xC2\xE7\xBC\xE0\xCC\xFD\xB3\xF6\xB4\xED,\xB7\xFE\xCE\xF1\xC6\xF7\xD2\xD1\xCD\xA3\xD6\xB9!";

namespace {

thread_local int tCurrentSlot = 0;

bool IsLiveHandle(SocketHandle handle) {
  return handle != kNoSocket && handle != kFailedSocket;
}

}  // namespace

Server::Server(ControlWindow& window, ServeFunction serve)
    : Window_(window),
      Serve_(std::move(serve)),
      MakeListenSocket_([] { return std::make_unique<TcpSocket>(); }) {}

Server::~Server() {
  if (!SlotLock) return;  // no thread can have run
  Stop();
  std::unique_lock<std::mutex> hold(*SlotLock);
  RunningDone_.wait(hold, [this] { return RunningWorkers_ == 0; });
  TerminateAllLocked();
}

void Server::BuildPool() {
  SlotCount = kSlotCount;
  SlotThreads.clear();
  SlotThreads.resize(SlotCount + 1);
  SlotSockets.assign(SlotCount + 1, kNoSocket);
  SlotBusy.assign(SlotCount + 1, 0);
  SlotIdle.assign(SlotCount + 1, 0);
  SlotListeners.assign(SlotCount + 1, nullptr);
  // A slot whose thread cannot be made stays free; acquire tries again when it comes to it.
  for (int n = 1; n <= SlotCount; ++n) SlotThreads[n] = MakeThread(n, false);
}

void Server::CreateSlotLock() {
  SlotLock = std::make_unique<std::mutex>();
}

void Server::BuildResponses() {
  Texts_ = BuildResponseTexts();
  TextsBuilt_ = true;
}

void Server::Prepare() {
  BuildPool();
  CreateSlotLock();
  BuildResponses();
}

std::unique_lock<std::mutex> Server::LockSlots() const {
  if (!SlotLock) return {};
  return std::unique_lock<std::mutex>(*SlotLock);
}

std::unique_ptr<WorkerThread> Server::MakeThread(int slot, bool running) {
  if (ThreadFault_ && ThreadFault_(slot, running)) return nullptr;
  return WorkerThread::Create(slot, [this](int s) { ConnectionWorker(s); }, running);
}

// ---- SlotControl ----

int Server::SlotControl(SlotOperation operation, int slot) {
  if (!SlotLock) return kNoSlot;
  std::lock_guard<std::mutex> hold(*SlotLock);
  switch (operation) {
    case SlotOperation::Acquire:
      return AcquireLocked();
    case SlotOperation::Release:
      if (slot >= 1 && slot <= SlotCount) ReleaseLocked(slot);
      return kNoSlot;
    case SlotOperation::TerminateAll:
      TerminateAllLocked();
      return kNoSlot;
    default:
      return kNoSlot;
  }
}

int Server::AcquireLocked() {
  if (Stopping) return kNoSlot;
  for (int n = 1; n <= SlotCount; ++n) {
    if (SlotBusy[n]) continue;
    if (!SlotThreads[n]) {
      // Its thread could not be made at release; a slot without one cannot be handed the waiting.
      SlotThreads[n] = MakeThread(n, false);
      if (!SlotThreads[n]) continue;
    }
    SlotBusy[n] = 1;
    return n;
  }
  return 0;
}

void Server::ReleaseLocked(int slot) {
  if (Stopping) return;
  // In the low slots, which take nearly every connection, the worker that finished
  // stays its slot's thread, held until the slot is handed the waiting again: nothing
  // outside can tell it from a new thread, and no thread is made per connection. In
  // the others, reached only in a burst, it ends and a new thread that never ran takes
  // its place: a thread that has run keeps memory for as long as it lives (under
  // Wine about 1 MiB each), and a burst would leave that behind in every slot it
  // reached. Released from any other thread, the slot gets a new one too (or none,
  // when it cannot be made: acquire then tries again). Either comes first, so a free
  // slot always holds a held thread.
  const bool keep = slot <= kSlotsKeepingThreads && SlotThreads[slot] && SlotThreads[slot]->HoldAgain();
  if (!keep) SlotThreads[slot] = MakeThread(slot, false);
  SlotSockets[slot] = kNoSocket;
  SlotBusy[slot] = 0;
  SlotIdle[slot] = 0;
}

void Server::TerminateAllLocked() {
  // Nothing is killed or let go here: a worker killed while it holds a lock would
  // leave that lock taken for the rest of the process, and letting 500 held threads
  // go one by one only delays the end. Held threads hold nothing; they end with the
  // pool's destruction or with the process.
  Stopping = 1;
}

void Server::ResumeLocked(int slot, const std::shared_ptr<Listener>& listener) {
  // Counted before it can run, so its own count-out cannot come first.
  if (!SlotThreads[slot]) return;
  ++RunningWorkers_;
  ++listener->Waiters;
  SlotListeners[slot] = listener;
  if (!SlotThreads[slot]->Resume()) {
    --RunningWorkers_;
    --listener->Waiters;
    SlotListeners[slot].reset();
  }
}

// ---- The worker ----

void Server::ConnectionWorker(int slot) {
  tCurrentSlot = slot;
  WaitAndServe(slot);
  WorkerFinished();
}

void Server::WaitAndServe(int slot) {
  TcpSocket connection;
  std::shared_ptr<Listener> listener;
  for (;;) {
    int failure = 0;
    if (!AcceptConnection(slot, listener, connection, failure)) {
      EndWaiting(slot, listener);
      if (failure != 0) ReportListenerFailed(failure);
      return;
    }
    if (!RegisterConnection(slot, *listener, connection.Handle())) {
      // Taken after Stop: not served, and the waiting ends here.
      connection.Close();
      EndWaiting(slot, listener);
      return;
    }

    Text address;
    std::uint16_t port = 0;
    if (!connection.PeerAddress(address, port)) {
      address.clear();
      port = 0;
    }
    Window_.AppendClientLog(kClientFromText + address + ":" + std::to_string(port) + "\r\n");

    Taken taken;
    {
      std::lock_guard<std::mutex> hold(*SlotLock);
      taken = TakeConnectionLocked(listener);
    }
    if (taken == Taken::ListenerClosed) {
      ForgetConnection(slot);
      connection.Close();
      EndWaiting(slot, listener);
      return;
    }
    if (taken == Taken::Ending) {
      // The pool is ending: the connection is closed unanswered and the slot kept.
      ForgetConnection(slot);
      connection.Close();
      return;
    }
    if (taken == Taken::Busy) {
      // Every other slot serves: this waiter answers the client itself, without
      // reading its request or waiting for room, hands the connection to the
      // finisher, which closes it once the client has read the answer, and waits
      // again. No thread is made or kept per busy client, however many come.
      ForgetConnection(slot);
      const Answer busy = BusyAnswer(Texts_);
      connection.Send(busy.header + busy.body.text, kBusyAnswerWait);
      Finisher_.Finish(connection);
      continue;
    }

    listener.reset();  // Stop may close the listening socket while this one serves
    if (Serve_) Serve_(*this, connection);

    bool waitsAgain = false;
    {
      std::lock_guard<std::mutex> hold(*SlotLock);
      // The handle leaves its entry before it is closed, whatever comes next.
      SlotSockets[slot] = kNoSocket;
      SlotIdle[slot] = 0;
      if (SlotListeners[slot]) {
        // An idle kept connection given up for a newcomer: counted out of service and
        // handed the waiting then; AcceptConnection takes the listener from the slot.
        waitsAgain = true;
      } else {
        --InService_;
        listener = WaitAgainLocked();
        waitsAgain = listener != nullptr;
        if (!waitsAgain) ReleaseLocked(slot);
      }
    }
    connection.CloseUnshared();  // out of SlotSockets: Stop no longer reaches it
    if (!waitsAgain) return;
  }
}

Server::Taken Server::TakeConnectionLocked(const std::shared_ptr<Listener>& listener) {
  if (Stopping) return Taken::Ending;
  if (listener->Closed) return Taken::ListenerClosed;
  // Idle kept connections never stand between a newcomer and a slot: one gives its
  // slot up whenever the newcomer would otherwise be answered busy.
  if (InService_ >= SlotCount - 1 && !ReclaimIdleLocked(listener)) return Taken::Busy;
  if (listener->Waiters == 1) {
    // The last waiter hands the waiting on to the lowest free slot before it serves.
    const int next = AcquireLocked();
    if (next > 0) {
      ResumeLocked(next, listener);
    } else if (!ReclaimIdleLocked(listener)) {
      return Taken::Busy;
    }
  }
  --listener->Waiters;
  ++InService_;
  return Taken::InService;
}

bool Server::ReclaimIdleLocked(const std::shared_ptr<Listener>& listener) {
  for (int n = 1; n <= SlotCount; ++n) {
    if (!SlotIdle[n] || SlotListeners[n]) continue;
    // Its worker finds the connection shut down, or bytes that came too late, and
    // goes to Accept with the waiting counted for it here.
    SlotIdle[n] = 0;
    if (IsLiveHandle(SlotSockets[n])) TcpSocket::Shutdown(SlotSockets[n]);
    --InService_;
    ++listener->Waiters;
    SlotListeners[n] = listener;
    return true;
  }
  return false;
}

bool Server::AwaitNextRequest(TcpSocket& connection, Bytes& received) {
  const int slot = tCurrentSlot;
  if (slot < 1 || !SlotLock) return connection.Receive(received, kKeptIdleSeconds);
  {
    std::lock_guard<std::mutex> hold(*SlotLock);
    if (Stopping || slot > SlotCount) return false;
    SlotIdle[slot] = 1;
  }
  const bool came = connection.Receive(received, kKeptIdleSeconds);
  std::lock_guard<std::mutex> hold(*SlotLock);
  // Given up meanwhile: the slot is promised to the waiting, whatever came.
  if (SlotListeners[slot]) return false;
  SlotIdle[slot] = 0;
  return came;
}

std::shared_ptr<Server::Listener> Server::WaitAgainLocked() {
  if (Stopping || !ListenSocket || ListenSocket->Closed || ListenSocket->Waiters >= kWaitersKept) return nullptr;
  ++ListenSocket->Waiters;
  return ListenSocket;
}

bool Server::AcceptConnection(int slot, std::shared_ptr<Listener>& listener, TcpSocket& connection, int& failure) {
  failure = 0;
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(*SlotLock);
      if (!listener) listener = std::move(SlotListeners[slot]);
      if (!listener || listener->Closed) return false;
    }
    if (listener->Socket->Accept(connection)) return true;
    int error = listener->Socket->LastError();
    {
      std::lock_guard<std::mutex> hold(*SlotLock);
      if (listener->Closed) return false;
      if (!TcpSocket::IsTransientAcceptError(error)) {
        // The listener itself has failed (it may never have listened): the server
        // stops, and the other waiters on it are woken to give up too.
        listener->Closed = true;
        StopListening(*listener->Socket);
        failure = error != 0 ? error : kInvalidArgumentError;
        return false;
      }
    }
    // A client that gave up before it was taken costs nothing: the next one is taken
    // at once. Out of descriptors or buffers, or an error not known: try again shortly,
    // so that a failure that lasts does not keep a core busy.
    if (!TcpSocket::IsClientGoneAcceptError(error)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptRetryPauseMs));
    }
  }
}

bool Server::RegisterConnection(int slot, const Listener& listener, SocketHandle handle) {
  std::lock_guard<std::mutex> hold(*SlotLock);
  if (listener.Closed) return false;
  SlotSockets[slot] = handle;
  return true;
}

void Server::ForgetConnection(int slot) {
  std::lock_guard<std::mutex> hold(*SlotLock);
  SlotSockets[slot] = kNoSocket;
}

void Server::EndWaiting(int slot, std::shared_ptr<Listener>& listener) {
  bool last = true;
  {
    std::lock_guard<std::mutex> hold(*SlotLock);
    ReleaseLocked(slot);
    if (listener) last = --listener->Waiters == 0;
    // Let go under the lock: the last waiter's release closes the listening socket
    // before the serving ends, so a new Start finds its port free.
    listener.reset();
  }
  // Only now may a Start find the slots free again.
  if (last) SetServing(false);
}

void Server::ReportListenerFailed(int error) {
  {
    std::lock_guard<std::mutex> hold(*SlotLock);
    if (Stopping) return;  // the window is going: nobody to tell
  }
  Window_.AppendClientLog(kListenFailedLogBefore + std::to_string(error) + kListenFailedLogAfter);
  Window_.ShowMessage(kListenFailedMessage, kListenFailedStyle);
}

void Server::WorkerFinished() {
  std::lock_guard<std::mutex> hold(*SlotLock);
  --RunningWorkers_;
  RunningDone_.notify_all();
}

// ---- Window handlers ----

void Server::SetServing(bool serving) {
  std::lock_guard<std::mutex> hold(ServingLock_);
  Serving_ = serving;
  Window_.ServingChanged(serving);
}

bool Server::Serving() const {
  std::lock_guard<std::mutex> hold(ServingLock_);
  return Serving_;
}

void Server::Start(const StartSettings& settings) {
  if (SlotCount == 0 || !SlotLock || !TextsBuilt_) return;
  if (Serving()) return;

  std::uint16_t port = PortNumber(settings.portText);
  if (port == 0) port = kDefaultPort;
  Text root = settings.webRoot;
  if (!root.empty() && root.back() == kPathSeparator) root.pop_back();
  {
    std::lock_guard<std::mutex> hold(SettingsLock_);
    ServerPort = port;
    WebRoot = root;
  }
  Window_.SetPortText(std::to_string(port));

  auto listener = std::make_shared<Listener>();
  listener->Socket = MakeListenSocket_();
  if (!listener->Socket || !listener->Socket->Create()) {
    Window_.ShowMessage(kSocketFailedMessage, kSocketFailedStyle);
    return;
  }
  if (!listener->Socket->Bind(port)) {
    Window_.ShowMessage(kBindFailedBefore + std::to_string(port) + kBindFailedAfter, kBindFailedStyle);
    return;
  }
  // A failed Listen makes the first Accept fail, and its worker ends the serving again.
  listener->Socket->Listen();

  int first;
  {
    std::lock_guard<std::mutex> hold(*SlotLock);
    first = AcquireLocked();
    if (first <= 0) return;  // ending, or not one thread can be made: stays stopped
    ListenSocket = listener;
  }
  SetServing(true);
  std::lock_guard<std::mutex> hold(*SlotLock);
  ResumeLocked(first, listener);
}

void Server::Stop() {
  if (!SlotLock) return;
  std::shared_ptr<Listener> listener;
  {
    std::lock_guard<std::mutex> hold(*SlotLock);
    listener = std::move(ListenSocket);
    if (listener) listener->Closed = true;
    for (int n = 1; n <= SlotCount; ++n) {
      if (IsLiveHandle(SlotSockets[n])) TcpSocket::Shutdown(SlotSockets[n]);
    }
  }
  // The waiter in Accept fails now and gives up, since the listener is marked closed.
  if (listener) StopListening(*listener->Socket);
  // An upload waiting for its resume is given up: nothing half-written outlives the serving.
  ResumableUploads_.Clear();
}

void Server::Destroyed() {
  if (!SlotLock) return;
  SlotControl(SlotOperation::TerminateAll, 0);
  // Every blocked Accept, Receive and Send fails now, and no new connection is served.
  Stop();
  std::unique_lock<std::mutex> hold(*SlotLock);
  RunningDone_.wait_for(hold, std::chrono::milliseconds(kWorkersLeaveMs), [this] { return RunningWorkers_ == 0; });
  hold.unlock();
  // One a worker made while Stop cleared the table goes too, before the program ends.
  ResumableUploads_.Clear();
}

bool Server::WorkersRunning() const {
  auto hold = LockSlots();
  return RunningWorkers_ > 0;
}

// ---- Views ----

Text Server::CurrentWebRoot() const {
  std::lock_guard<std::mutex> hold(SettingsLock_);
  return WebRoot;
}

std::uint16_t Server::CurrentPort() const {
  std::lock_guard<std::mutex> hold(SettingsLock_);
  return ServerPort;
}

std::shared_ptr<const Text> Server::AddressKey() const {
  std::lock_guard<std::mutex> hold(KeyLock_);
  return AddressKey_;
}

void Server::SetAddressKey(std::shared_ptr<const Text> key) {
  std::lock_guard<std::mutex> hold(KeyLock_);
  AddressKey_ = std::move(key);
}

int Server::CurrentSlot() {
  return tCurrentSlot;
}

int Server::PoolSize() const {
  return SlotCount;
}

int Server::ConnectionsInService() const {
  auto hold = LockSlots();
  return InService_;
}

bool Server::IsSlotBusy(int slot) const {
  auto hold = LockSlots();
  return slot >= 1 && slot <= SlotCount && SlotBusy[slot] != 0;
}

SocketHandle Server::SlotSocket(int slot) const {
  auto hold = LockSlots();
  return slot >= 1 && slot <= SlotCount ? SlotSockets[slot] : kNoSocket;
}

const WorkerThread* Server::SlotThread(int slot) const {
  auto hold = LockSlots();
  return slot >= 1 && slot <= SlotCount ? SlotThreads[slot].get() : nullptr;
}

bool Server::SlotThreadStarted(int slot) const {
  auto hold = LockSlots();
  return slot >= 1 && slot <= SlotCount && SlotThreads[slot] && SlotThreads[slot]->Started();
}

void Server::SetListenSocketMaker(ListenSocketMaker maker) {
  MakeListenSocket_ = std::move(maker);
}

void Server::SetThreadFaultForTesting(ThreadFault fault) {
  ThreadFault_ = std::move(fault);
}

}  // namespace lumivo
