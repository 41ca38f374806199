// The one switch that makes a class part of the engine library's exported
// interface; everything else in the library is hidden.
#ifndef KOVA_EXPORT_H
#define KOVA_EXPORT_H

#if defined(_WIN32)
#if defined(KOVA_BUILDING_ENGINE)
#define KOVA_API __declspec(dllexport)
#else
#define KOVA_API __declspec(dllimport)
#endif
#else
#define KOVA_API __attribute__((visibility("default")))
#endif

#endif
