// Windows: the IP Helper's adapter list, asked for its size first and then filled.
#include "window/local_address.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstring>
#include <vector>

namespace lumivo {

Text LocalAddress() {
  ULONG size = 0;
  // Only the size this leaves behind matters; its result is the "buffer too small" code.
  GetAdaptersInfo(nullptr, &size);
  if (static_cast<LONG>(size) <= 0) return {};
  std::vector<unsigned char> buffer(size, 0);
  auto* first = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
  // The adapter set may have grown since the size query; then there is no address.
  if (GetAdaptersInfo(first, &size) != ERROR_SUCCESS) return {};

  char kept[sizeof(first->IpAddressList.IpAddress.String)] = {};
  bool walked = false;
  for (const IP_ADAPTER_INFO* record = first; record; record = record->Next) {
    IP_ADAPTER_INFO copy;
    std::memcpy(&copy, record, sizeof(copy));
    std::memcpy(kept, copy.IpAddressList.IpAddress.String, sizeof(kept));
    walked = true;
  }
  if (!walked) return {};
  // Up to the first zero byte, never past the 16 bytes kept.
  return Text(kept, strnlen(kept, sizeof(kept)));
}

}  // namespace lumivo
