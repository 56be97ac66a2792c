// GB18030's four-byte forms: how a text that is otherwise GBK holds a character GBK
// lacks (as code page 54936 writes it). Each form is two GBK-shaped pairs, a lead
// byte of 81 to FE (hex) followed by a digit, so the engine's walk of two-byte
// characters reads them whole and never finds an ASCII character inside.
#pragma once

#include <cstddef>
#include <string>

namespace lumivo {

// The four bytes GB18030 gives code point cp, for cp outside ASCII and the
// surrogates; empty for those. Callers ask only for characters GBK lacks.
std::string FourByteForm(char32_t cp);

// The code point of the four-byte form at at (left bytes available); 0 when the
// bytes there are no such form.
char32_t FromFourByteForm(const char* at, std::size_t left);

}  // namespace lumivo
