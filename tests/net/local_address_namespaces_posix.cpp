// LocalAddress against adapters and routes made for the test in fresh network
// namespaces: the lookup runs on a thread that has joined the namespace, so
// nothing of the machine's own adapters leaks in. Needs root; skipped otherwise.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/local_address.h"

namespace lumivo {
namespace {

// Runs `ip -n <ns> <arguments>` (or plain `ip <arguments>` with an empty ns); true on exit code 0.
bool Ip(const std::string& ns, const std::string& arguments) {
  std::string command = "ip " + (ns.empty() ? "" : "-n " + ns + " ") + arguments + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A network namespace that lives as long as the object.
class Namespace {
 public:
  explicit Namespace(std::string name) : name_(std::move(name)) {
    Ip("", "netns del " + name_);
    made_ = Ip("", "netns add " + name_);
  }
  ~Namespace() {
    if (made_) Ip("", "netns del " + name_);
  }
  Namespace(const Namespace&) = delete;
  Namespace& operator=(const Namespace&) = delete;
  bool made() const { return made_; }
  const std::string& name() const { return name_; }

  // LocalAddress as seen from inside; false when the namespace cannot be entered.
  bool LocalAddressInside(Text& address) const {
    bool entered = false;
    std::thread([&] {
      int fd = open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return;
      // setns changes the calling thread only; this thread ends right after.
      if (setns(fd, CLONE_NEWNET) == 0) {
        entered = true;
        address = LocalAddress();
      }
      close(fd);
    }).join();
    return entered;
  }

 private:
  std::string name_;
  bool made_ = false;
};

struct AdapterCase {
  const char* what;
  std::vector<std::string> setup;  // arguments of `ip -n <ns>`, in order
  const char* expected;
};

// An uplink like a machine's wired card: a veth pair, both ends up, so that the
// link has carrier, with 192.0.2.2/24 on "eth" and nothing on its peer.
#define UPLINK "link add eth type veth peer name lan", "link set eth up", "link set lan up", \
               "addr add 192.0.2.2/24 dev eth"
// A bridge like the one a container engine adds, after every other adapter.
#define CONTAINER_BRIDGE "link add docker0 type bridge", "addr add 172.17.0.1/16 dev docker0", "link set docker0 up"

const AdapterCase kAdapterCases[] = {
    {"no adapter besides loopback", {"link set lo up"}, ""},
    {"one adapter",
     {"link set lo up", "link add br0 type bridge", "addr add 192.168.1.20/24 dev br0", "link set br0 up"},
     "192.168.1.20"},
    {"two adapters: the second wins",
     {"link add br0 type bridge", "addr add 172.16.0.9/16 dev br0", "link set br0 up", "link add br1 type bridge",
      "addr add 10.0.0.5/24 dev br1", "link set br1 up"},
     "10.0.0.5"},
    {"the order is the interface order, not the names'",
     {"link add zz type bridge", "addr add 10.0.0.1/24 dev zz", "link set zz up", "link add aa type bridge",
      "addr add 10.0.1.2/24 dev aa", "link set aa up"},
     "10.0.1.2"},
    {"further addresses of the last adapter do not count",
     {"link add br0 type bridge", "addr add 10.0.0.5/24 dev br0", "addr add 10.9.9.9/24 dev br0",
      "addr add 10.0.0.6/24 dev br0", "addr add 10.1.1.1/8 dev br0 label br0:x", "link set br0 up"},
     "10.0.0.5"},
    {"last adapter up without an IPv4 address: the one before it",
     {"link add br0 type bridge", "addr add 10.0.0.5/24 dev br0", "link set br0 up", "link add br1 type bridge",
      "link set br1 up"},
     "10.0.0.5"},
    {"adapters that are down are left out",
     {"link add br0 type bridge", "addr add 10.0.0.5/24 dev br0", "link set br0 up",
      "link add v0 type veth peer name v1", "addr add 10.0.0.7/24 dev v0", "addr add 10.0.0.8/24 dev v1"},
     "10.0.0.5"},
    {"only down adapters", {"link add br0 type bridge", "addr add 10.0.0.5/24 dev br0"}, ""},
    {"default route through the uplink, a container bridge after it",
     {UPLINK, "route add default via 192.0.2.1 dev eth", CONTAINER_BRIDGE},
     "192.0.2.2"},
    {"no default route: the last adapter with a usable address", {UPLINK, CONTAINER_BRIDGE}, "172.17.0.1"},
    {"an adapter with only a link-local address after the uplink",
     {UPLINK, "link add br0 type bridge", "addr add 169.254.10.20/16 dev br0", "link set br0 up"},
     "192.0.2.2"},
    {"only link-local addresses: the last adapter's first address",
     {"link add br0 type bridge", "addr add 169.254.1.2/16 dev br0", "link set br0 up", "link add br1 type bridge",
      "addr add 169.254.3.4/16 dev br1", "link set br1 up"},
     "169.254.3.4"},
    {"default route through an adapter with only a link-local address",
     {UPLINK, "link add wl type veth peer name wlpeer", "link set wl up", "link set wlpeer up",
      "addr add 169.254.7.7/16 dev wl", "route add default dev wl", CONTAINER_BRIDGE},
     "172.17.0.1"},
    {"of two default routes the one with the lower metric",
     {UPLINK, "route add default via 192.0.2.1 dev eth metric 600", "link add wl type veth peer name wlpeer",
      "link set wl up", "link set wlpeer up", "addr add 10.20.30.40/24 dev wl",
      "route add default via 10.20.30.1 dev wl metric 100", CONTAINER_BRIDGE},
     "10.20.30.40"},
    {"a default route with several hops goes by its first",
     {UPLINK, "link add wl type veth peer name wlpeer", "link set wl up", "link set wlpeer up",
      "addr add 10.20.30.40/24 dev wl",
      "route add default nexthop via 192.0.2.1 dev eth nexthop via 10.20.30.1 dev wl", CONTAINER_BRIDGE},
     "192.0.2.2"},
    {"a default route of another table does not count",
     {UPLINK, "route add default via 192.0.2.1 dev eth table 100", CONTAINER_BRIDGE},
     "172.17.0.1"},
};

#undef UPLINK
#undef CONTAINER_BRIDGE

TEST(LocalAddressInNamespace, DefaultRouteAdapterElseLastUsable) {
  if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
  int number = 0;
  for (const AdapterCase& c : kAdapterCases) {
    SCOPED_TRACE(c.what);
    Namespace ns("lumivo-addr-" + std::to_string(getpid()) + "-" + std::to_string(number++));
    if (!ns.made()) GTEST_SKIP() << "cannot make network namespaces here";
    for (const std::string& step : c.setup) ASSERT_TRUE(Ip(ns.name(), step)) << step;
    Text address = "unset";
    ASSERT_TRUE(ns.LocalAddressInside(address));
    EXPECT_EQ(address, c.expected);
  }
}

}  // namespace
}  // namespace lumivo
