// The program's resources (icon 116, menu bars 117 to 121, image strips 115 and 125), compiled
// into the program by the resources tool.
#pragma once

// Registers them with the platform's resource loader; the program calls it once at start.
void register_program_resources();
