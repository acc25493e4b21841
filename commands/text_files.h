// The sequential text files of a command, by file number: the lowest free
// number, open for input or output, the end-of-file test, close. Lines are
// read in pieces from input() and written through output().
//
// Input is read through one of the two line readers: text lines (CR LF, a
// lone CR and a lone LF end a line) or cipher lines (the careful reader;
// only CR LF ends one). Output goes through the temporary-file writer: it
// becomes the named file only when closed with close_file, and a text_files
// destroyed with outputs still open (an error, an interruption) discards
// them, leaving any existing file of that name as it was.
//
// Every failure to open, read or write throws file_error.
#pragma once

#include "engine/block_cipher.h"
#include "file_io/byte_source.h"
#include "lines/cipher_line_reader.h"
#include "lines/line_reader.h"
#include "file_io/output_file.h"

#include <memory>
#include <string>
#include <vector>

namespace varnelle {

class text_files {
public:
    text_files();
    ~text_files();
    text_files(const text_files&) = delete;
    text_files& operator=(const text_files&) = delete;

    // The lowest number, from 1, not in use by an open file.
    int next_free_file_number() const;

    // A text file, read in text lines. The file must exist.
    void open_for_input(int file_no, const std::string& path);
    // An encrypted file, read in cipher lines; `cipher` holds the password
    // the file is read under and must outlive the file.
    void open_for_input(int file_no, const std::string& path, const block_cipher& cipher);

    // The same, read from `source` (standard input), which must outlive the file.
    void open_for_input(int file_no, byte_source& source);
    void open_for_input(int file_no, byte_source& source, const block_cipher& cipher);

    // Created, or replaced when closed. `permissions_like`: a file the
    // output must not be more open than (the input).
    void open_for_output(int file_no, const std::string& path,
                         const std::string& permissions_like = {});
    // An output of the caller's making (a stream).
    void open_for_output(int file_no, std::unique_ptr<output_file> output);

    bool at_end_of_file(int file_no);
    // An output is put in place here; a failure to do so throws.
    void close_file(int file_no);
    // Closes an output's number without putting it in place: the caller
    // commits it (or drops it, leaving any file of that name as it was).
    std::unique_ptr<output_file> release_output(int file_no);

    line_reader& input(int file_no);
    // The bytes of a text input, for a reader of the caller's; read either
    // through this or through input(), never both.
    byte_source& input_bytes(int file_no);
    // What the cipher-line reader of an encrypted input saw of its line ends.
    line_end_facts line_ends(int file_no);
    output_file& output(int file_no);
    // Bytes of an input file in all (0 when unknown).
    std::uint64_t input_size(int file_no);

private:
    struct open_file;
    open_file& find(int file_no);

    std::vector<std::unique_ptr<open_file>> files_;  // index = number - 1
};

}  // namespace varnelle
