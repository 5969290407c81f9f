/*
 * Holds the process's one settings object and the built-in colour conversion, and fills in the
 * defaults that need run-time work. A new settings object copies the registered conversion, so
 * registering one later does not change an existing object.
 */
#include "imaging/container/ixsettings.h"

#include <atomic>
#include <memory>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {
std::unique_ptr<TIXImageGlobalSettings>& Instance() {
  static std::unique_ptr<TIXImageGlobalSettings> instance;
  return instance;
}
// Kept outside the settings object, so the registration survives DestroySingletonInstance.
std::atomic<TIXConvertColorFunction>& BuiltInConvertColor() {
  static std::atomic<TIXConvertColorFunction> f{nullptr};
  return f;
}
}  // namespace

TIXConvertColorFunction IXBuiltInConvertColor() { return BuiltInConvertColor().load(); }
void IXSetBuiltInConvertColor(TIXConvertColorFunction Value) { BuiltInConvertColor().store(Value); }

bool IXHasMMX() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  // Bit 23 of EDX in CPUID leaf 1 reports MMX.
  return (d & (1u << 23)) != 0;
#else
  return false;
#endif
}

TIXImageGlobalSettings::TIXImageGlobalSettings() {
  // This platform has no Windows version to report: the generation is unknown,
  // which counts as a wide-character system.
  fOpSys = ixosUnknown;
  fUnicodeOS = fOpSys == ixosUnknown || fOpSys > ixosWinME;
  fMMX = IXHasMMX();
  // In the order of TIXMemoShortCut, whose values index this array; MeasureUnits follows TIXUnits
  // likewise.
  MemoShortCuts = {TShortCut(scCtrl | 'L'), TShortCut(scCtrl | 'E'), TShortCut(scCtrl | 'R'),
                   TShortCut(scCtrl | 'J'), TShortCut(scCtrl | 'C'), TShortCut(scCtrl | 'X'),
                   TShortCut(scCtrl | 'V'), TShortCut(scCtrl | 'F'), TShortCut(scCtrl | 'B'),
                   TShortCut(scCtrl | 'I'), TShortCut(scCtrl | 'U'), TShortCut(scCtrl | 'G')};
  MeasureUnits = {"pixels", "inches", "km", "mt", "cm", "mm", "microns", "nanometers", "feet", "yards", "miles"};
}

void TIXImageGlobalSettings::SetMsgLanguage(TMsgLanguage Value) { fMsgLanguage = Value; }

// Pointers obtained earlier from IXGetGlobalSettings dangle after this.
void TIXImageGlobalSettings::DestroySingletonInstance() { Instance().reset(); }

TIXImageGlobalSettings* IXGetGlobalSettings() {
  auto& inst = Instance();
  if (!inst) inst = std::make_unique<TIXImageGlobalSettings>();
  return inst.get();
}
