// Worker threads over POSIX threads: the thread exists from creation on and waits
// for Resume before its body; a thread let go before that ends without running it.
#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <utility>

#include "server/worker_thread.h"

namespace lumivo {

namespace {

enum class Phase { Held, Running, LetGo };

}  // namespace

struct WorkerThread::State {
  int Slot = 0;
  Body Run;
  std::mutex Lock;
  std::condition_variable Changed;
  Phase Now = Phase::Held;
  bool HeldAgain = false;  // the body asked to be held again once it returns
};

namespace {

// The state of the thread running this code; null on threads not made here.
thread_local const WorkerThread::State* tOwnState = nullptr;

// Thread entry: waits while held, then runs the body unless the thread was let go,
// and again for as long as the body asks to be held again.
// The thread owns one reference to the state, dropped when it ends.
void* Entry(void* argument) {
  std::shared_ptr<WorkerThread::State>* owned = static_cast<std::shared_ptr<WorkerThread::State>*>(argument);
  std::shared_ptr<WorkerThread::State> state = std::move(*owned);
  delete owned;
  tOwnState = state.get();
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(state->Lock);
      state->Changed.wait(hold, [&] { return state->Now != Phase::Held; });
      if (state->Now != Phase::Running) break;
    }
    state->Run(state->Slot);
    std::lock_guard<std::mutex> hold(state->Lock);
    if (!state->HeldAgain) break;
    state->HeldAgain = false;
  }
  tOwnState = nullptr;
  return nullptr;
}

// Moves a held thread on to `to`; true when it was held.
bool LeaveHeld(WorkerThread::State& state, Phase to) {
  std::lock_guard<std::mutex> hold(state.Lock);
  if (state.Now != Phase::Held) return false;
  state.Now = to;
  state.Changed.notify_all();
  return true;
}

}  // namespace

WorkerThread::WorkerThread(std::shared_ptr<State> state) : State_(std::move(state)) {}

std::unique_ptr<WorkerThread> WorkerThread::Create(int slot, Body body, bool running) {
  auto state = std::make_shared<State>();
  state->Slot = slot;
  state->Run = std::move(body);
  state->Now = running ? Phase::Running : Phase::Held;

  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return nullptr;
  // Nobody joins a worker: it ends by itself and the system reclaims it at once.
  if (pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) != 0) {
    pthread_attr_destroy(&attributes);
    return nullptr;
  }
  auto* forThread = new std::shared_ptr<State>(state);
  pthread_t thread;
  int result = pthread_create(&thread, &attributes, Entry, forThread);
  pthread_attr_destroy(&attributes);
  if (result != 0) {
    delete forThread;
    return nullptr;
  }
  return std::unique_ptr<WorkerThread>(new WorkerThread(std::move(state)));
}

WorkerThread::~WorkerThread() {
  // A held thread would wait for ever; let it end.
  LeaveHeld(*State_, Phase::LetGo);
}

bool WorkerThread::Resume() {
  return LeaveHeld(*State_, Phase::Running);
}

bool WorkerThread::LetGo() {
  return LeaveHeld(*State_, Phase::LetGo);
}

bool WorkerThread::Started() const {
  std::lock_guard<std::mutex> hold(State_->Lock);
  return State_->Now == Phase::Running;
}

bool WorkerThread::HoldAgain() {
  if (tOwnState != State_.get()) return false;
  std::lock_guard<std::mutex> hold(State_->Lock);
  if (State_->Now != Phase::Running) return false;
  State_->Now = Phase::Held;
  State_->HeldAgain = true;
  return true;
}

}  // namespace lumivo
