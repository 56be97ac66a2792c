// TempTree: a fresh folder of real files under the system's temporary folder,
// removed with everything in it when the object goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/gbk_text.h"

namespace lumivo {

class TempTree {
 public:
  // Makes a new empty folder; the test fails when it cannot.
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The folder itself.
  const std::filesystem::path& Path() const { return root_; }
  // The folder as the engine takes a web root: the system's path text, no trailing separator.
  Text Root() const;
  // The path of relative, given as UTF-8 with "/" between folders.
  std::filesystem::path PathOf(const std::string& relative) const;
  // The engine's path text of relative (ASCII names only).
  Text RootOf(const std::string& relative) const;
  // Writes content to relative, making its folders; the test fails when it cannot.
  void Write(const std::string& relative, const std::string& content) const;
  // Sets the modification time of relative to seconds since 1970 UTC, whole seconds.
  void SetModified(const std::string& relative, std::int64_t seconds) const;
  // Makes the folder relative and its parents.
  void MakeFolder(const std::string& relative) const;

 private:
  std::filesystem::path root_;
};

}  // namespace lumivo
