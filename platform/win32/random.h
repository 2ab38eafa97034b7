// The C runtime's cryptographic random number, as rand_s: drawn from the kernel's generator.
#pragma once

// Returns 0 and stores a random value, or an errno value when no randomness is available.
int rand_s(unsigned int* value);
