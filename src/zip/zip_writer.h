// ZipWriter: the bytes of a ZIP archive of stored (uncompressed) entries, made in the
// order they are sent: each file's header before its data, a data descriptor with its
// CRC-32 after it, the central directory at the end. Names are UTF-8 (flag bit 11);
// ZIP64 records appear only where a size, an offset or the entry count needs them.
// It knows nothing of where the bytes go.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/gbk_text.h"

namespace lumivo {

class ZipWriter {
 public:
  // The local header of a file named name ("a/b.jpg") of size bytes, modified at
  // modified (seconds since 1970 UTC). Its data follows through AddData.
  Bytes StartFile(const Text& name, std::int64_t size, std::int64_t modified);
  // Counts size bytes of the current file's data into its CRC and length.
  void AddData(const void* data, std::size_t size);
  // The data descriptor that ends the current file.
  Bytes EndFile();
  // The local header of a folder entry; name ends in "/".
  Bytes AddFolder(const Text& name, std::int64_t modified);
  // The central directory and the end records; nothing may follow.
  Bytes Finish();

  // Bytes made so far.
  std::int64_t Offset() const { return offset_; }
  // Entries started so far.
  std::int64_t Entries() const { return entries_; }

 private:
  // Appends the central directory's record of the entry just ended.
  void Record(const Text& name, bool isFolder, std::uint32_t dosTime, std::int64_t modified);

  Bytes central_;               // the central directory so far: one record per entry
  std::int64_t offset_ = 0;     // bytes made so far
  std::int64_t entries_ = 0;
  // The file being written.
  Text name_;
  std::int64_t start_ = 0;      // where its local header began
  std::int64_t modified_ = 0;
  std::uint32_t dosTime_ = 0;
  std::uint32_t crc_ = 0;
  std::int64_t length_ = 0;
  bool zip64_ = false;          // its local header announced 8-byte sizes
};

}  // namespace lumivo
