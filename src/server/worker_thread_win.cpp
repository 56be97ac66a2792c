// Worker threads over Windows threads: created suspended, resumed once, killed with
// TerminateThread. A thread that never ran is let go by resuming it with nothing to
// do, so that it frees what it was started with.
#include <windows.h>

#include <atomic>
#include <utility>

#include "server/worker_thread.h"

namespace lumivo {

namespace {

enum Phase : int { kHeld, kRunning, kLetGo };

}  // namespace

struct WorkerThread::State {
  int Slot = 0;
  Body Run;
  HANDLE Thread = nullptr;  // used and closed by the object only
  std::atomic<int> Now{kHeld};
};

namespace {

// Thread entry: runs the body unless the thread was let go while suspended.
// The thread owns one reference to the state, dropped when it ends.
DWORD WINAPI Entry(LPVOID argument) {
  std::shared_ptr<WorkerThread::State>* owned = static_cast<std::shared_ptr<WorkerThread::State>*>(argument);
  std::shared_ptr<WorkerThread::State> state = std::move(*owned);
  delete owned;
  if (state->Now.load() == kRunning) state->Run(state->Slot);
  return 0;
}

// Moves a suspended thread on to `to` and resumes it; true when it was suspended.
bool LeaveHeld(WorkerThread::State& state, int to) {
  int expected = kHeld;
  if (!state.Now.compare_exchange_strong(expected, to)) return false;
  if (ResumeThread(state.Thread) == static_cast<DWORD>(-1)) {
    state.Now.store(kHeld);
    return false;
  }
  return true;
}

}  // namespace

WorkerThread::WorkerThread(std::shared_ptr<State> state) : State_(std::move(state)) {}

std::unique_ptr<WorkerThread> WorkerThread::Create(int slot, Body body, bool running) {
  auto state = std::make_shared<State>();
  state->Slot = slot;
  state->Run = std::move(body);
  state->Now.store(running ? kRunning : kHeld);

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

bool WorkerThread::Terminate() {
  if (LeaveHeld(*State_, kLetGo)) return false;
  // Fails harmlessly when the thread has ended already.
  return State_->Now.load() == kRunning && TerminateThread(State_->Thread, 0);
}

bool WorkerThread::Started() const {
  return State_->Now.load() == kRunning;
}

}  // namespace lumivo
