#pragma once

namespace widgets {

// Makes the menu bar's overflow arrow, which every menu bar asks its style for when it is
// made, read its image when first shown: reading an image loads every image-format plugin Qt
// has, which a start-up that shows none need not wait for. Every other answer is the style's.
void deferStyleIcons();

} // namespace widgets
