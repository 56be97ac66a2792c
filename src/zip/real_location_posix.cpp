/*
 * Resolves a path with realpath into an absolute, link-free byte string, and tests containment on
 * whole '/'-separated segments.
 */
#include <limits.h>
#include <stdlib.h>

#include "zip/real_location.h"

namespace lumivo {

SystemPathText RealLocation(const LocalPath& path) {
  const std::string root = SystemPath(path.root);
  if (root.empty()) return std::string();
  const std::string whole = root + path.rest;
  if (whole.find('\0') != std::string::npos) return std::string();
  char resolved[PATH_MAX];
  return realpath(whole.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool IsWithin(const SystemPathText& inner, const SystemPathText& outer) {
  if (outer.empty() || inner.compare(0, outer.size(), outer) != 0) return false;
  // A prefix counts only at a segment boundary: with outer "/srv/a", "/srv/a/x" is within it but
  // "/srv/ab" is not.
  return inner.size() == outer.size() || outer.back() == '/' || inner[outer.size()] == '/';
}

}  // namespace lumivo
