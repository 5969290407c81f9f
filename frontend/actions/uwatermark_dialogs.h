#pragma once
/// Registers the watermark dialogs (Image Watermark, Text Watermark) with
/// the add-action table.
namespace frontend {
void register_watermark_dialogs();
}
