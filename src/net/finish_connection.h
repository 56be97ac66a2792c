// FinishConnection: ends an answered connection so that closing it never resets it;
// ConnectionFinisher: one thread that does the same for many connections at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/tcp_socket.h"

namespace lumivo {

constexpr int kLingerTimeLimit = 5;   // seconds an answered peer has at most to close its end
constexpr int kLingerQuietLimit = 1;  // seconds of silence after which it is not waited for
// Connections one finisher holds at once; one more is closed at once instead. Each
// holds a socket for up to kLingerTimeLimit seconds, so the bound keeps a flood from
// holding descriptors without end.
constexpr int kFinishingAtOnce = 256;
// How long the finisher waits on its connections before it looks for new ones.
constexpr int kFinisherRoundMs = 50;
// Reads of what a client has sent, taken before a connection is closed at once.
constexpr int kDrainReads = 4;

// Ends the sending side, so the peer reads the end of the stream after the last byte
// sent, then reads and drops what the peer still sends until it closes, goes quiet
// or the time is up. Closing with unread bytes makes the system reset the
// connection, and a reset destroys answer bytes the peer has not read yet.
void FinishConnection(TcpSocket& connection);

// Finishes answered connections as FinishConnection does, all on one thread of its
// own, so that whoever answered goes on at once and no thread is made per connection.
class ConnectionFinisher {
 public:
  // Starts the finisher's thread.
  ConnectionFinisher();
  // Closes what it still holds and ends its thread.
  ~ConnectionFinisher();
  ConnectionFinisher(const ConnectionFinisher&) = delete;
  ConnectionFinisher& operator=(const ConnectionFinisher&) = delete;

  // Takes the connection's handle over (connection is left holding none): its
  // sending side ends now, and it is closed once the peer closes or the linger
  // limits pass. When kFinishingAtOnce are held already, it is closed now, after
  // what the client sent so far has been read.
  void Finish(TcpSocket& connection);
  // Connections handed over and not closed yet.
  int Holding() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Finishing {
    std::unique_ptr<TcpSocket> Connection;
    Clock::time_point QuietBy;  // closed when nothing came by then
    Clock::time_point EndBy;    // closed then whatever comes
  };
  // The thread's loop: takes new connections, reads what came, closes those done.
  void Run();

  mutable std::mutex Lock_;
  std::condition_variable Arrived_;
  std::vector<Finishing> Arriving_;  // under Lock_
  int Holding_ = 0;                  // under Lock_
  bool Ending_ = false;              // under Lock_
  std::thread Thread_;               // last: starts once the rest exists
};

}  // namespace lumivo
