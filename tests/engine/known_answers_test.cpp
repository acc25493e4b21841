// Fixed known answers of the cipher. Any change to the engine that alters a
// single output byte fails here.
#include "engine/cipher_workspace.h"
#include "tests/support/hex.h"
#include "tests/support/vector_file.h"

#include <gtest/gtest.h>

namespace varnelle {
namespace {

using testing::to_hex;

void check_vector_file(const std::string& name)
{
    const auto rows = testing::read_vector_file(std::string(VARNELLE_TEST_DATA) + "/" + name);
    ASSERT_FALSE(rows.empty()) << "no vectors read from " << name;
    cipher_workspace ws;
    ws.load_tables();
    for (const auto& row : rows) {
        ws.password = row.password;
        ws.block_text = row.block;
        if (row.op == "encrypt") {
            ws.encrypt();
        } else {
            ws.decrypt();
        }
        EXPECT_EQ(to_hex(ws.block_text), to_hex(row.result))
            << name << " line " << row.line << ": " << row.op << " password "
            << to_hex(row.password) << " block " << to_hex(row.block);
    }
}

// Vectors from an independent implementation of the same cipher.
TEST(KnownAnswers, IndependentSample) { check_vector_file("blocks-sample.tsv"); }

// Fixed answers covering every byte value, short blocks and passwords of
// other lengths. The rows are ours; their results come from
// tests/data/generate/engine_vectors.py, a cipher written apart from the
// engine, so that a fault in the engine is not shared by its answers.
TEST(KnownAnswers, OwnVectors) { check_vector_file("engine-vectors.tsv"); }

TEST(KnownAnswers, ReadableExample)
{
    cipher_workspace ws;
    ws.load_tables();
    ws.password = "abcdefgh";
    ws.block_text = "Hello wo";
    ws.encrypt();
    EXPECT_EQ(to_hex(ws.block_text), "15dd841e723afe13");
}

}  // namespace
}  // namespace varnelle
