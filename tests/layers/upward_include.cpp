// A lines file that includes a command runs up the layer table.
#include "commands/transform_file.h"
