#pragma once
/// Start-up and shut-down of the imaging library as a whole. Both are
/// reference-counted: every program or library that links the imaging core starts
/// it while it loads and stops it while it ends; the last stop undoes the start-up
/// in reverse, so a later start begins afresh (with a new settings object).

/// Runs the start-up steps of every imaging unit on the first call (or the first
/// after a complete shut-down). An exception from a step reaches the caller and
/// leaves the count unchanged.
void LibraryInitialize();
/// Gives one start back; the last runs the shut-down steps. Without a running library: nothing.
void LibraryFinalize();

/// Holds the library started for a scope (a program's main).
class TIXLibraryScope {
 public:
  TIXLibraryScope() { LibraryInitialize(); }
  ~TIXLibraryScope() { LibraryFinalize(); }
  TIXLibraryScope(const TIXLibraryScope&) = delete;
  TIXLibraryScope& operator=(const TIXLibraryScope&) = delete;
};
