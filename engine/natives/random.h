// The engine's two pseudo-random generators: uniform numbers for rand and
// randi, normal numbers for randn. Each draws from a RandomGeneratorState of
// the context, so a sequence is fully determined by its state and each
// cooperative thread (which saves and restores the pair) has its own.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Advances the state and returns the next number, a multiple of 2^-32 in
// [0, 1): a linear-congruential word xor a xorshift word.
double nextUniformRandom(RandomGeneratorState* state);

// One normal number from two consecutive uniform numbers u1, u2 of the
// state: sqrt(-2 ln u1) sin(2 pi u2). A u1 of exactly 0 is drawn again, so
// the result is always finite.
double drawNormalRandom(RandomGeneratorState* state);

// kind 'n': a normal draw from the randn state; any other kind: a uniform
// draw from the rand state. The probability distributions draw through it.
// Nothing in the runtime calls it; its test keeps it working.
double drawRandomNumber(EngineContext* ctx, char kind);

// kind 'r': the rand state becomes {seed, 1}; any other: randn becomes
// {seed, 2}.
// Nothing in the runtime calls it; its test keeps it working.
void setRandomGeneratorSeed(EngineContext* ctx, char kind, int32_t seed);

// rand(text) / randn(text) read the state as a 2 x 1 column; rand(text, s)
// sets it and gives []. Selector 'r' or 'n'; the text is not examined.
int runRandomStateForm(EngineContext* ctx, int selector, int nargin);

namespace natives {

// randi(range, size arguments ..., class): uniform integers in 1..imax or
// imin..imax, double unless a class name is given.
int randi(EngineContext* ctx, int nargin);

}  // namespace natives
