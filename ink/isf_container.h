#pragma once

// Finds the ISF stream inside the wrappers it travels in: "base64:" text and fortified GIF.

#include "ink/isf_codec.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quillchart::ink::isf_detail {

struct UnwrappedIsf {
    Container container = Container::isf;
    std::vector<std::uint8_t> storage; // holds the stream when it had to be decoded or joined
    std::span<const std::uint8_t> isf; // into storage or into the caller's bytes
};

UnwrappedIsf unwrap_container(std::span<const std::uint8_t> bytes);

} // namespace quillchart::ink::isf_detail
