/*
 * Test helpers that find the isf folder inside the test data directory named by QC_INK_TEST_DATA
 * and read any file there whole, as raw bytes.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quillchart::ink::testing {

inline std::filesystem::path isf_data_dir() {
    return std::filesystem::path(QC_INK_TEST_DATA) / "isf";
}

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace quillchart::ink::testing
