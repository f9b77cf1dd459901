// Dialog blocks of a resource source (format in rc/resource_source.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "source_lines.h"

namespace tools::rc::detail {

// `header` has read the word "dialog"; `body` holds the control lines. On an error `error` says
// what and `errorLine` where (left as it is when the header is at fault).
bool CompileDialog(WordReader& header, const std::vector<const SourceLine*>& body,
                   std::uint16_t& id, std::string& bytes, std::string& error,
                   std::size_t& errorLine);

}  // namespace tools::rc::detail
