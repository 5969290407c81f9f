#pragma once
/// Registers the cropping and orientation dialogs (Crop, Auto Crop, Rotate,
/// Auto Rotate, Mirror, Lens Correction) with the add-action table.
namespace frontend {
void register_orientation_dialogs();
}
