#include "net/finish_connection.h"

#include <algorithm>
#include <utility>

#include "net/socket_sys.h"

namespace lumivo {

void FinishConnection(TcpSocket& connection) {
  if (!connection.FinishSending()) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kLingerTimeLimit);
  Bytes dropped;
  while (std::chrono::steady_clock::now() < deadline && connection.Receive(dropped, kLingerQuietLimit)) {
  }
}

ConnectionFinisher::ConnectionFinisher() : Thread_([this] { Run(); }) {}

ConnectionFinisher::~ConnectionFinisher() {
  {
    std::lock_guard<std::mutex> hold(Lock_);
    Ending_ = true;
  }
  Arrived_.notify_all();
  if (Thread_.joinable()) Thread_.join();
}

void ConnectionFinisher::Finish(TcpSocket& connection) {
  auto owned = std::make_unique<TcpSocket>();
  owned->Handle(connection.Release());
  const bool finishing = owned->FinishSending();
  {
    std::lock_guard<std::mutex> hold(Lock_);
    if (finishing && !Ending_ && Holding_ < kFinishingAtOnce) {
      ++Holding_;
      const Clock::time_point now = Clock::now();
      Arriving_.push_back(
          {std::move(owned), now + std::chrono::seconds(kLingerQuietLimit), now + std::chrono::seconds(kLingerTimeLimit)});
      Arrived_.notify_one();
      return;
    }
  }
  // Full: what has come is read, so that the close does not reset the connection
  // over unread bytes; a client still sending may be reset.
  Bytes dropped;
  for (int i = 0; i < kDrainReads && owned->Receive(dropped, 0); ++i) {
  }
}

int ConnectionFinisher::Holding() const {
  std::lock_guard<std::mutex> hold(Lock_);
  return Holding_;
}

void ConnectionFinisher::Run() {
  std::vector<Finishing> held;
  std::vector<SocketHandle> handles;
  std::unique_ptr<bool[]> ready(new bool[kFinishingAtOnce]);
  Bytes dropped;
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(Lock_);
      // Nothing held: sleep until something comes.
      Arrived_.wait(hold, [&] { return Ending_ || !held.empty() || !Arriving_.empty(); });
      if (Ending_) break;
      for (Finishing& f : Arriving_) held.push_back(std::move(f));
      Arriving_.clear();
    }
    handles.clear();
    for (const Finishing& f : held) handles.push_back(f.Connection->Handle());
    const int count = static_cast<int>(held.size());
    const int result = sys::WaitReadable(handles.data(), count, kFinisherRoundMs, ready.get());
    // Only a handle that is no socket fails the wait; the limits still end it.
    if (result == sys::kWaitFailed) std::this_thread::sleep_for(std::chrono::milliseconds(kFinisherRoundMs));
    const Clock::time_point now = Clock::now();
    int closed = 0;
    for (int i = 0; i < count; ++i) {
      Finishing& f = held[static_cast<std::size_t>(i)];
      bool done = now >= f.EndBy;
      if (!done && result > 0 && ready[i]) {
        // Readable: bytes to drop, or the peer's end (or an error), which ends it.
        if (f.Connection->Receive(dropped, 0)) {
          f.QuietBy = std::min(f.EndBy, now + std::chrono::seconds(kLingerQuietLimit));
        } else {
          done = true;
        }
      }
      if (!done && now >= f.QuietBy) done = true;
      if (done) {
        f.Connection.reset();  // closes it
        ++closed;
      }
    }
    if (closed == 0) continue;
    held.erase(std::remove_if(held.begin(), held.end(), [](const Finishing& f) { return !f.Connection; }), held.end());
    std::lock_guard<std::mutex> hold(Lock_);
    Holding_ -= closed;
  }
  // Ending: what is still held closes as held goes.
}

}  // namespace lumivo
