#pragma once

namespace Cpu {

// Clears the upper halves of the processor's wide vector registers, where it
// has them; does nothing elsewhere.
//
// Qt's drawing code can return with those halves still in use (seen with Qt 6.4
// on an AVX-512 processor: after a window was painted, the Hermite resampler ran
// at half its speed until something else cleared them). While they are in use,
// every SSE instruction of code built for the baseline x86-64, as ours is, pays
// for keeping them, so a loop over pixels, bytes or rows slows down by as much
// as half, for as long as nothing clears them. Routines that do such work on the
// window's thread call this first; it costs a cycle.
void clearWideVectorState();

} // namespace Cpu
