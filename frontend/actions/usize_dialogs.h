#pragma once
/// Registers the size and canvas dialogs (Resize, Canvas Size, Auto Square,
/// Jpeg Resize, Upscale, Split) with the add-action table.
namespace frontend {
void register_size_dialogs();
}
