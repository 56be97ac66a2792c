// Linux: the adapters and their addresses come from two route-netlink dumps, so
// that every address is tied to its interface by index (getifaddrs only gives
// the address label, which may differ from the interface name).
#include "window/local_address.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <type_traits>
#include <vector>

namespace lumivo {

namespace {

// NLMSG_OK, spelled without comparing the header's unsigned length to a signed count.
bool MessageFits(const nlmsghdr* message, int left) {
  return left >= static_cast<int>(sizeof(nlmsghdr)) && message->nlmsg_len >= sizeof(nlmsghdr) &&
         message->nlmsg_len <= static_cast<unsigned int>(left);
}

constexpr int kNetlinkBufferSize = 32 * 1024;
constexpr int kNetlinkTimeLimitSeconds = 2;

// One netlink socket, closed when it goes.
class NetlinkSocket {
 public:
  NetlinkSocket() : fd_(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
  ~NetlinkSocket() {
    if (fd_ >= 0) close(fd_);
  }
  NetlinkSocket(const NetlinkSocket&) = delete;
  NetlinkSocket& operator=(const NetlinkSocket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

struct Adapter {
  unsigned flags = 0;
  bool hasAddress = false;
  in_addr firstAddress{};
};

// Sends one dump request of `type` for `family` and hands every answering message
// to onMessage; false when the exchange fails or the kernel reports an error.
template <typename Header, typename OnMessage>
bool Dump(const NetlinkSocket& link, std::uint16_t type, std::uint32_t sequence, OnMessage onMessage) {
  struct {
    nlmsghdr header;
    Header body;
  } request{};
  request.header.nlmsg_len = sizeof(request);
  request.header.nlmsg_type = type;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = sequence;
  if constexpr (std::is_same_v<Header, ifaddrmsg>) request.body.ifa_family = AF_INET;
  if (send(link.fd(), &request, sizeof(request), 0) != static_cast<ssize_t>(sizeof(request))) return false;

  std::vector<char> buffer(kNetlinkBufferSize);
  for (;;) {
    ssize_t got = recv(link.fd(), buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    int left = static_cast<int>(got);
    for (auto* message = reinterpret_cast<nlmsghdr*>(buffer.data()); MessageFits(message, left);
         message = NLMSG_NEXT(message, left)) {
      if (message->nlmsg_seq != sequence) continue;
      if (message->nlmsg_type == NLMSG_DONE) return true;
      if (message->nlmsg_type == NLMSG_ERROR) return false;
      if (message->nlmsg_len < NLMSG_LENGTH(sizeof(Header))) continue;
      onMessage(message);
    }
  }
}

}  // namespace

Text LocalAddress() {
  NetlinkSocket link;
  if (link.fd() < 0) return {};
  timeval limit{kNetlinkTimeLimitSeconds, 0};
  if (setsockopt(link.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit)) != 0) return {};

  // Keyed by interface index, so the map's last entry is the system's last adapter.
  std::map<int, Adapter> adapters;
  bool linksRead = Dump<ifinfomsg>(link, RTM_GETLINK, 1, [&](nlmsghdr* message) {
    if (message->nlmsg_type != RTM_NEWLINK) return;
    auto* info = static_cast<ifinfomsg*>(NLMSG_DATA(message));
    if (info->ifi_index <= 0) return;
    adapters[info->ifi_index].flags = info->ifi_flags;
  });
  if (!linksRead) return {};

  bool addressesRead = Dump<ifaddrmsg>(link, RTM_GETADDR, 2, [&](nlmsghdr* message) {
    if (message->nlmsg_type != RTM_NEWADDR) return;
    auto* info = static_cast<ifaddrmsg*>(NLMSG_DATA(message));
    if (info->ifa_family != AF_INET) return;
    auto found = adapters.find(static_cast<int>(info->ifa_index));
    if (found == adapters.end() || found->second.hasAddress) return;
    // IFA_LOCAL is this end's address; IFA_ADDRESS is the peer on point-to-point links.
    const in_addr* local = nullptr;
    const in_addr* any = nullptr;
    int left = static_cast<int>(IFA_PAYLOAD(message));
    for (auto* attribute = IFA_RTA(info); RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
      if (RTA_PAYLOAD(attribute) < sizeof(in_addr)) continue;
      if (attribute->rta_type == IFA_LOCAL) local = static_cast<const in_addr*>(RTA_DATA(attribute));
      if (attribute->rta_type == IFA_ADDRESS) any = static_cast<const in_addr*>(RTA_DATA(attribute));
    }
    const in_addr* chosen = local ? local : any;
    if (!chosen) return;
    std::memcpy(&found->second.firstAddress, chosen, sizeof(in_addr));
    found->second.hasAddress = true;
  });
  if (!addressesRead) return {};

  // Windows lists neither loopback nor disabled adapters; "up" is Linux's "enabled".
  const Adapter* last = nullptr;
  for (const auto& [index, adapter] : adapters) {
    if ((adapter.flags & IFF_LOOPBACK) || !(adapter.flags & IFF_UP)) continue;
    last = &adapter;
  }
  if (!last) return {};
  char text[INET_ADDRSTRLEN] = "0.0.0.0";
  if (last->hasAddress && !inet_ntop(AF_INET, &last->firstAddress, text, sizeof(text))) return {};
  return text;
}

}  // namespace lumivo
