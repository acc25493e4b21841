// A lines file may include what lies below it.
#include "engine/block_cipher.h"
#include "file_io/output_file.h"
#include "lines/line_streams.h"
