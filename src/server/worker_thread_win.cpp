// Worker threads over Windows threads: created suspended and resumed once. A thread
// that never ran is let go by resuming it with nothing to do, so that it frees what
// it was started with. A thread held again after its body
// waits on an event instead: it cannot suspend itself without racing its resumer.
#include <windows.h>

#include <atomic>
#include <utility>

#include "server/worker_thread.h"

namespace lumivo {

namespace {

enum Phase : int { kHeld, kRunning, kLetGo };

}  // namespace

struct WorkerThread::State {
  ~State() {
    if (Wake) CloseHandle(Wake);
  }
  int Slot = 0;
  Body Run;
  HANDLE Thread = nullptr;  // used and closed by the object only
  HANDLE Wake = nullptr;    // set when a thread held again leaves the held phase
  std::atomic<int> Now{kHeld};
  std::atomic<bool> Suspended{true};  // created suspended and not resumed yet
  std::atomic<bool> HeldAgain{false};
};

namespace {

// The state of the thread running this code; null on threads not made here.
thread_local const WorkerThread::State* tOwnState = nullptr;

// Thread entry: runs the body unless the thread was let go while suspended, and
// again for as long as the body asks to be held again and is then resumed.
// The thread owns one reference to the state, dropped when it ends.
DWORD WINAPI Entry(LPVOID argument) {
  std::shared_ptr<WorkerThread::State>* owned = static_cast<std::shared_ptr<WorkerThread::State>*>(argument);
  std::shared_ptr<WorkerThread::State> state = std::move(*owned);
  delete owned;
  tOwnState = state.get();
  while (state->Now.load() == kRunning) {
    state->Run(state->Slot);
    if (!state->HeldAgain.exchange(false)) break;
    if (WaitForSingleObject(state->Wake, INFINITE) != WAIT_OBJECT_0) break;
  }
  tOwnState = nullptr;
  return 0;
}

// Moves a held thread on to `to` and wakes it; true when it was held.
bool LeaveHeld(WorkerThread::State& state, int to) {
  int expected = kHeld;
  if (!state.Now.compare_exchange_strong(expected, to)) return false;
  if (!state.Suspended.load()) {
    SetEvent(state.Wake);
    return true;
  }
  if (ResumeThread(state.Thread) == static_cast<DWORD>(-1)) {
    state.Now.store(kHeld);
    return false;
  }
  state.Suspended.store(false);
  return true;
}

}  // namespace

WorkerThread::WorkerThread(std::shared_ptr<State> state) : State_(std::move(state)) {}

std::unique_ptr<WorkerThread> WorkerThread::Create(int slot, Body body, bool running) {
  auto state = std::make_shared<State>();
  state->Slot = slot;
  state->Run = std::move(body);
  state->Now.store(running ? kRunning : kHeld);
  state->Suspended.store(!running);
  state->Wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (state->Wake == nullptr) return nullptr;

  auto* forThread = new std::shared_ptr<State>(state);
  HANDLE thread = CreateThread(nullptr, 0, Entry, forThread, running ? 0 : CREATE_SUSPENDED, nullptr);
  if (thread == nullptr) {
    delete forThread;
    return nullptr;
  }
  state->Thread = thread;
  return std::unique_ptr<WorkerThread>(new WorkerThread(std::move(state)));
}

WorkerThread::~WorkerThread() {
  // A suspended thread would stay for ever; let it end.
  LeaveHeld(*State_, kLetGo);
  CloseHandle(State_->Thread);  // a refused close leaves nothing to undo
}

bool WorkerThread::Resume() {
  return LeaveHeld(*State_, kRunning);
}

bool WorkerThread::LetGo() {
  return LeaveHeld(*State_, kLetGo);
}

bool WorkerThread::Started() const {
  return State_->Now.load() == kRunning;
}

bool WorkerThread::HoldAgain() {
  if (tOwnState != State_.get()) return false;
  int expected = kRunning;
  if (!State_->Now.compare_exchange_strong(expected, kHeld)) return false;
  State_->HeldAgain.store(true);
  return true;
}

}  // namespace lumivo
