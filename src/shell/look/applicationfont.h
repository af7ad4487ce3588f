#pragma once

// The application's font: the UI font with fallbacks that have Arabic letters
// for the Persian texts, at 9.5 points at least. On its own so that the
// start-up benchmark's baseline can use it without linking anything else.
void applyApplicationFont();
