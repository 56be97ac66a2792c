// The archive's records, written little-endian field by field.
#include "zip/zip_writer.h"

#include <climits>
#include <cstdint>

#include "base/calendar.h"
#include "base/clock.h"
#include "zip/crc32.h"

namespace lumivo {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint16_t kTimestampExtra = 0x5455;  // modification time in UTC, which DOS times lack
// Flag bit 3: sizes and CRC follow the data; bit 11: names are UTF-8.
constexpr std::uint16_t kFlagDescriptor = 1u << 3;
constexpr std::uint16_t kFlagUtf8 = 1u << 11;
// Version 2.0 reads stored entries and folders; 4.5 is needed for ZIP64 fields.
constexpr std::uint16_t kVersionPlain = 20;
constexpr std::uint16_t kVersionZip64 = 45;
// Made on a Unix-like system by version 4.5, so that readers take the permissions below.
constexpr std::uint16_t kVersionMadeBy = (3u << 8) | kVersionZip64;
constexpr std::uint32_t kFileAttributes = 0100644u << 16;
constexpr std::uint32_t kFolderAttributes = (040755u << 16) | 0x10;  // 0x10: the DOS folder bit
// A 4-byte field holding this says the value is in the ZIP64 extra field.
constexpr std::uint32_t kTooBig32 = 0xFFFFFFFFu;
constexpr std::uint16_t kTooBig16 = 0xFFFF;
// DOS dates start in 1980.
constexpr std::int64_t kDosFirstYear = 1980;

void Put16(Bytes& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(Bytes& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

void Put64(Bytes& out, std::uint64_t value) {
  Put32(out, static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
  Put32(out, static_cast<std::uint32_t>(value >> 32));
}

bool Needs64(std::int64_t value) { return value >= static_cast<std::int64_t>(kTooBig32); }

// The DOS date (high half) and time (low half) of a moment, in the machine's local time as DOS wrote them.
std::uint32_t DosTime(std::int64_t seconds) {
  const auto [days, rest] = DayAndTimeOf(seconds + LocalOffsetSeconds(seconds));
  const CivilDate date = CivilDateOf(days);
  if (date.year < kDosFirstYear) return (1u << 5 | 1u) << 16;  // 1980-01-01 00:00
  if (date.year > kDosFirstYear + 127) return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
  const std::uint32_t day = static_cast<std::uint32_t>(date.year - kDosFirstYear) << 9 |
                            static_cast<std::uint32_t>(date.month) << 5 | static_cast<std::uint32_t>(date.day);
  const auto second = static_cast<std::uint32_t>(rest);
  const std::uint32_t time = (second / 3600) << 11 | (second / 60 % 60) << 5 | (second % 60) / 2;
  return day << 16 | time;
}

// The UTC timestamp field, for moments a 4-byte signed count of seconds holds.
Bytes TimestampExtra(std::int64_t modified) {
  Bytes extra;
  if (modified < INT32_MIN || modified > INT32_MAX) return extra;
  Put16(extra, kTimestampExtra);
  Put16(extra, 5);
  extra += '\x01';  // the modification time alone
  Put32(extra, static_cast<std::uint32_t>(static_cast<std::int32_t>(modified)));
  return extra;
}

// A local header; zip64 announces sizes in the ZIP64 field (both 0 here, the real ones
// in the data descriptor).
Bytes LocalHeader(const Text& name, std::uint16_t flags, std::uint32_t dosTime, std::int64_t modified, bool zip64) {
  Bytes extra = TimestampExtra(modified);
  if (zip64) {
    Put16(extra, kZip64Extra);
    Put16(extra, 16);
    Put64(extra, 0);
    Put64(extra, 0);
  }
  Bytes out;
  out.reserve(30 + name.size() + extra.size());
  Put32(out, kLocalSignature);
  Put16(out, zip64 ? kVersionZip64 : kVersionPlain);
  Put16(out, flags);
  Put16(out, 0);  // stored
  Put32(out, dosTime);
  Put32(out, 0);  // CRC: in the descriptor, or none for a folder
  Put32(out, zip64 ? kTooBig32 : 0);
  Put32(out, zip64 ? kTooBig32 : 0);
  Put16(out, static_cast<std::uint32_t>(name.size()));
  Put16(out, static_cast<std::uint32_t>(extra.size()));
  out += name;
  out += extra;
  return out;
}

}  // namespace

Bytes ZipWriter::StartFile(const Text& name, std::int64_t size, std::int64_t modified) {
  name_ = name;
  start_ = offset_;
  modified_ = modified;
  dosTime_ = DosTime(modified);
  crc_ = 0;
  length_ = 0;
  zip64_ = Needs64(size);
  ++entries_;
  Bytes header = LocalHeader(name, kFlagDescriptor | kFlagUtf8, dosTime_, modified, zip64_);
  offset_ += static_cast<std::int64_t>(header.size());
  return header;
}

void ZipWriter::AddData(const void* data, std::size_t size) {
  crc_ = Crc32Update(crc_, data, size);
  length_ += static_cast<std::int64_t>(size);
  offset_ += static_cast<std::int64_t>(size);
}

Bytes ZipWriter::EndFile() {
  Bytes out;
  Put32(out, kDescriptorSignature);
  Put32(out, crc_);
  // Readers take 8-byte sizes exactly when the local header had the ZIP64 field.
  if (zip64_) {
    Put64(out, static_cast<std::uint64_t>(length_));
    Put64(out, static_cast<std::uint64_t>(length_));
  } else {
    Put32(out, static_cast<std::uint32_t>(length_));
    Put32(out, static_cast<std::uint32_t>(length_));
  }
  offset_ += static_cast<std::int64_t>(out.size());
  Record(name_, false, dosTime_, modified_);
  return out;
}

Bytes ZipWriter::AddFolder(const Text& name, std::int64_t modified) {
  start_ = offset_;
  crc_ = 0;
  length_ = 0;
  ++entries_;
  const std::uint32_t dosTime = DosTime(modified);
  Bytes header = LocalHeader(name, kFlagUtf8, dosTime, modified, false);
  offset_ += static_cast<std::int64_t>(header.size());
  Record(name, true, dosTime, modified);
  return header;
}

void ZipWriter::Record(const Text& name, bool isFolder, std::uint32_t dosTime, std::int64_t modified) {
  const bool bigSize = Needs64(length_);
  const bool bigOffset = Needs64(start_);
  Bytes extra = TimestampExtra(modified);
  if (bigSize || bigOffset) {
    // Only the fields whose 4-byte form says "too big" appear, in this order.
    Put16(extra, kZip64Extra);
    Put16(extra, (bigSize ? 16 : 0) + (bigOffset ? 8 : 0));
    if (bigSize) {
      Put64(extra, static_cast<std::uint64_t>(length_));
      Put64(extra, static_cast<std::uint64_t>(length_));
    }
    if (bigOffset) Put64(extra, static_cast<std::uint64_t>(start_));
  }
  Put32(central_, kCentralSignature);
  Put16(central_, kVersionMadeBy);
  Put16(central_, bigSize || bigOffset || (!isFolder && zip64_) ? kVersionZip64 : kVersionPlain);
  Put16(central_, isFolder ? kFlagUtf8 : kFlagDescriptor | kFlagUtf8);
  Put16(central_, 0);
  Put32(central_, dosTime);
  Put32(central_, crc_);
  Put32(central_, bigSize ? kTooBig32 : static_cast<std::uint32_t>(length_));
  Put32(central_, bigSize ? kTooBig32 : static_cast<std::uint32_t>(length_));
  Put16(central_, static_cast<std::uint32_t>(name.size()));
  Put16(central_, static_cast<std::uint32_t>(extra.size()));
  Put16(central_, 0);  // no comment
  Put16(central_, 0);  // disk 0
  Put16(central_, 0);  // no internal attributes
  Put32(central_, isFolder ? kFolderAttributes : kFileAttributes);
  Put32(central_, bigOffset ? kTooBig32 : static_cast<std::uint32_t>(start_));
  central_ += name;
  central_ += extra;
}

Bytes ZipWriter::Finish() {
  const std::int64_t centralStart = offset_;
  const auto centralSize = static_cast<std::int64_t>(central_.size());
  Bytes out = std::move(central_);
  central_ = Bytes();
  const bool zip64 = entries_ >= kTooBig16 || Needs64(centralStart) || Needs64(centralSize);
  if (zip64) {
    const std::int64_t recordStart = centralStart + centralSize;
    Put32(out, kZip64EndSignature);
    Put64(out, 44);  // the record's size after this field
    Put16(out, kVersionMadeBy);
    Put16(out, kVersionZip64);
    Put32(out, 0);  // this disk
    Put32(out, 0);  // the central directory's disk
    Put64(out, static_cast<std::uint64_t>(entries_));
    Put64(out, static_cast<std::uint64_t>(entries_));
    Put64(out, static_cast<std::uint64_t>(centralSize));
    Put64(out, static_cast<std::uint64_t>(centralStart));
    Put32(out, kZip64LocatorSignature);
    Put32(out, 0);
    Put64(out, static_cast<std::uint64_t>(recordStart));
    Put32(out, 1);  // disks in all
  }
  Put32(out, kEndSignature);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, zip64 ? kTooBig16 : static_cast<std::uint32_t>(entries_));
  Put16(out, zip64 ? kTooBig16 : static_cast<std::uint32_t>(entries_));
  Put32(out, zip64 ? kTooBig32 : static_cast<std::uint32_t>(centralSize));
  Put32(out, zip64 ? kTooBig32 : static_cast<std::uint32_t>(centralStart));
  Put16(out, 0);  // no comment
  offset_ += static_cast<std::int64_t>(out.size());
  return out;
}

}  // namespace lumivo
