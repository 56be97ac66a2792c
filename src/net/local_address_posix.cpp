// Linux: the adapters, their addresses and the default route come from three
// route-netlink dumps, so that every address and route is tied to its interface
// by index (getifaddrs only gives the address label, which may differ from the
// interface name).
#include "net/local_address.h"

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
#include <optional>
#include <type_traits>
#include <utility>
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
  std::vector<std::uint32_t> ipv4;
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
  if constexpr (std::is_same_v<Header, rtmsg>) request.body.rtm_family = AF_INET;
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

// The output interface of an IPv4 default route of the main table and the route's
// priority (lower wins); nullopt for any other route. A multipath route counts by its
// first hop.
struct DefaultRoute {
  int interface = 0;
  std::uint32_t priority = 0;
};
std::optional<DefaultRoute> ReadDefaultRoute(nlmsghdr* message) {
  auto* info = static_cast<rtmsg*>(NLMSG_DATA(message));
  if (info->rtm_family != AF_INET || info->rtm_dst_len != 0 || info->rtm_type != RTN_UNICAST) return std::nullopt;
  if (info->rtm_flags & RTNH_F_DEAD) return std::nullopt;
  std::uint32_t table = info->rtm_table;
  DefaultRoute route;
  int left = static_cast<int>(RTM_PAYLOAD(message));
  for (auto* attribute = RTM_RTA(info); RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
    const void* data = RTA_DATA(attribute);
    std::size_t size = RTA_PAYLOAD(attribute);
    if (attribute->rta_type == RTA_TABLE && size >= sizeof(std::uint32_t)) {
      std::memcpy(&table, data, sizeof(table));
    } else if (attribute->rta_type == RTA_PRIORITY && size >= sizeof(std::uint32_t)) {
      std::memcpy(&route.priority, data, sizeof(route.priority));
    } else if (attribute->rta_type == RTA_OIF && size >= sizeof(int)) {
      std::memcpy(&route.interface, data, sizeof(route.interface));
    } else if (attribute->rta_type == RTA_MULTIPATH && size >= sizeof(rtnexthop) && route.interface == 0) {
      rtnexthop hop;
      std::memcpy(&hop, data, sizeof(hop));
      route.interface = hop.rtnh_ifindex;
    }
  }
  if (table != RT_TABLE_MAIN || route.interface <= 0) return std::nullopt;
  return route;
}

}  // namespace

std::optional<std::vector<NetworkAdapter>> SystemAdapters() {
  NetlinkSocket link;
  if (link.fd() < 0) return std::nullopt;
  timeval limit{kNetlinkTimeLimitSeconds, 0};
  if (setsockopt(link.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit)) != 0) return std::nullopt;

  // Keyed by interface index, which is the order the system lists its adapters in.
  std::map<int, Adapter> adapters;
  bool linksRead = Dump<ifinfomsg>(link, RTM_GETLINK, 1, [&](nlmsghdr* message) {
    if (message->nlmsg_type != RTM_NEWLINK) return;
    auto* info = static_cast<ifinfomsg*>(NLMSG_DATA(message));
    if (info->ifi_index <= 0) return;
    adapters[info->ifi_index].flags = info->ifi_flags;
  });
  if (!linksRead) return std::nullopt;

  bool addressesRead = Dump<ifaddrmsg>(link, RTM_GETADDR, 2, [&](nlmsghdr* message) {
    if (message->nlmsg_type != RTM_NEWADDR) return;
    auto* info = static_cast<ifaddrmsg*>(NLMSG_DATA(message));
    if (info->ifa_family != AF_INET) return;
    auto found = adapters.find(static_cast<int>(info->ifa_index));
    if (found == adapters.end()) return;
    // IFA_LOCAL is this end's address; IFA_ADDRESS is the peer on point-to-point links.
    const void* local = nullptr;
    const void* any = nullptr;
    int left = static_cast<int>(IFA_PAYLOAD(message));
    for (auto* attribute = IFA_RTA(info); RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
      if (RTA_PAYLOAD(attribute) < sizeof(in_addr)) continue;
      if (attribute->rta_type == IFA_LOCAL) local = RTA_DATA(attribute);
      if (attribute->rta_type == IFA_ADDRESS) any = RTA_DATA(attribute);
    }
    const void* chosen = local ? local : any;
    if (!chosen) return;
    in_addr address;
    std::memcpy(&address, chosen, sizeof(address));
    found->second.ipv4.push_back(ntohl(address.s_addr));
  });
  if (!addressesRead) return std::nullopt;

  // The route table only; nothing is sent to find the way out. A table that cannot
  // be read leaves the choice to the adapters alone, as on a machine without a
  // default route.
  std::optional<DefaultRoute> best;
  bool routesRead = Dump<rtmsg>(link, RTM_GETROUTE, 3, [&](nlmsghdr* message) {
    if (message->nlmsg_type != RTM_NEWROUTE) return;
    auto route = ReadDefaultRoute(message);
    if (route && (!best || route->priority < best->priority)) best = route;
  });
  if (!routesRead) best.reset();

  // Windows lists neither loopback nor disabled adapters; "up" is Linux's "enabled".
  std::vector<NetworkAdapter> listed;
  for (auto& [index, adapter] : adapters) {
    if ((adapter.flags & IFF_LOOPBACK) || !(adapter.flags & IFF_UP)) continue;
    NetworkAdapter& entry = listed.emplace_back();
    entry.index = static_cast<std::uint32_t>(index);
    entry.ipv4 = std::move(adapter.ipv4);
    entry.defaultRoute = best && best->interface == index;
  }
  return listed;
}

}  // namespace lumivo
