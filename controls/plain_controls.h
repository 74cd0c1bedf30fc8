// The controls that forms create for skin-only controls, installed into the skin engine's loader.
#pragma once

// Makes "Auto.Button", "Auto.Frame", "Auto.Picture" and "Auto.Panel" skin controls from now on.
// A program (and a test) calls it once before it builds forms; calling it again does no harm.
void register_plain_controls();
