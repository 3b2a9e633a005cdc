// The width of the vectors the position matcher and the flag splitter work in, chosen when the
// program starts: the widest this build and the processor run. On x86-64 (but not in
// WebAssembly) that is 512 bits where the processor has AVX-512 with byte and word instructions
// and the word and byte compression (BW, VL, VBMI2), 256 bits where it has AVX2, and the
// portable 128-bit lanes otherwise, which every build has. Every width gives the same bytes.
//
// VELDRIX_VECTOR_WIDTH=128, 256 or 512 in the environment at start-up asks for a narrower width
// (a wider one than the processor runs, or any other value, leaves the widest), so that each
// code path can be run and measured on one machine.
#pragma once

namespace veldrix {

enum class VectorWidth { k128 = 128, k256 = 256, k512 = 512 };

// Whether this build holds the x86-64 code of the wider widths.
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#define VELDRIX_X86_VECTORS 1
#else
#define VELDRIX_X86_VECTORS 0
#endif

// The widest width this build and processor run.
VectorWidth widestVectorWidth();

// The width the passes use.
VectorWidth vectorWidth();

// The width the setting (VELDRIX_VECTOR_WIDTH's value, or none) asks for, given the widest.
VectorWidth widthForSetting(const char* setting, VectorWidth widest);

// Makes the passes use `width` from now on, at most the widest; returns the width used before.
// For the tests, which run every width in one process.
VectorWidth useVectorWidth(VectorWidth width);

}  // namespace veldrix
