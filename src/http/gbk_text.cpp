#include "http/gbk_text.h"
namespace lumivo {
Text Lower(const Text& text) { Text r = text; for (char& c : r) if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a'); return r; }
}
