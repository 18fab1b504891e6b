// How the vector forms steer the compiler's use of vector registers: eight on
// 32-bit x86, sixteen on 64-bit. Everything here has internal linkage, as in
// every header of this folder: each form's file compiles it with its own
// instruction set, and no copy may be shared between them.
#ifndef FENDREL_KERNEL_VECTOR_REGISTERS_H
#define FENDREL_KERNEL_VECTOR_REGISTERS_H

#include <stdint.h>

namespace {

#if defined(__x86_64__) || defined(_M_X64)
const bool kFewVectorRegisters = false;
#else
const bool kFewVectorRegisters = true;
#endif

// p, hidden from the compiler's knowledge of what it points at, so that loads
// through it are not merged with earlier loads of the same vectors. Merged,
// the loaded vectors stay live from the first use to the last, which with
// eight registers means a spill and reloads; read again, they are memory
// operands of the instructions that use them.
template <class T>
inline const T* Reread(const T* p) {
#if defined(__GNUC__)
    __asm__ volatile("" : "+r"(p));
#endif
    return p;
}

// v, hidden from the compiler's knowledge of where it came from, so that it
// is held in a register rather than loaded again, or its load folded into
// the instruction that uses it.
template <class V>
inline V InRegister(V v) {
#if defined(__GNUC__)
    __asm__("" : "+x"(v));
#endif
    return v;
}

// The vector at p, loaded once. Short of registers, the compiler otherwise
// loads the same vector again for each instruction that uses it, and vector
// loads are what the direction search runs short of; there the loaded value
// stays in its register.
template <class O>
inline typename O::V LoadOnce(const int16_t* p) {
    const typename O::V v = O::Load(p);
    return kFewVectorRegisters ? InRegister(v) : v;
}

}  // namespace

#endif
