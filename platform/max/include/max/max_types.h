// Basic host types: class identities, string and id typedefs, the SDK version word.
//
// Thread safety: plain value types; safe to use from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "win/win_types.h"

typedef char MCHAR;  // the plug-in uses the single-byte (ANSI) text flavour
typedef std::string MSTR;
typedef std::uint32_t ULONG;
typedef std::uint16_t USHORT;
typedef ULONG SClass_ID;
typedef short BlockID;
typedef short ParamID;
typedef short MapID;
typedef int StringResID;

struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;

// Version word of the SDK the plug-ins are built against.
#define MAX_RELEASE 14000
#define MAX_API_NUM 38
#define MAX_SDK_REV 0
#define MAXAPI_VERSION_WORD(rel, api, rev) \
    ((static_cast<ULONG>(rel) << 16) | (static_cast<ULONG>(api) << 8) | static_cast<ULONG>(rev))
#define VERSION_3DSMAX MAXAPI_VERSION_WORD(MAX_RELEASE, MAX_API_NUM, MAX_SDK_REV)

// Identity of a plug-in class: two 32-bit words.
class Class_ID {
  public:
    constexpr Class_ID() : a_(0xFFFFFFFFu), b_(0xFFFFFFFFu) {}
    constexpr Class_ID(ULONG a, ULONG b) : a_(a), b_(b) {}
    constexpr ULONG PartA() const { return a_; }
    constexpr ULONG PartB() const { return b_; }
    constexpr bool operator==(const Class_ID& o) const { return a_ == o.a_ && b_ == o.b_; }
    constexpr bool operator!=(const Class_ID& o) const { return !(*this == o); }
    constexpr bool operator<(const Class_ID& o) const {
        return a_ < o.a_ || (a_ == o.a_ && b_ < o.b_);
    }

  private:
    ULONG a_, b_;
};

// Identity of a function-publishing interface.
class Interface_ID {
  public:
    constexpr Interface_ID() : a_(0), b_(0) {}
    constexpr Interface_ID(ULONG a, ULONG b) : a_(a), b_(b) {}
    constexpr ULONG PartA() const { return a_; }
    constexpr ULONG PartB() const { return b_; }
    constexpr bool operator==(const Interface_ID& o) const { return a_ == o.a_ && b_ == o.b_; }
    constexpr bool operator!=(const Interface_ID& o) const { return !(*this == o); }

  private:
    ULONG a_, b_;
};

// Super class ids used by the stand-in.
constexpr SClass_ID TEXMAP_CLASS_ID = 0xC10;
constexpr SClass_ID PARAMETER_BLOCK2_CLASS_ID = 0x82;
constexpr SClass_ID RENDERER_CLASS_ID = 0xF00;
constexpr SClass_ID MR_SHADER_CLASS_ID = 0x1170;  // shader objects of the mental ray connection

// Class ids of the renderers the host knows.
constexpr Class_ID SCANLINE_RENDERER_CLASS_ID(1, 0);
constexpr Class_ID MENTALRAY_RENDERER_CLASS_ID(0x58F67D6C, 0x4FCF3BC3);
constexpr Class_ID VRAY_RENDERER_CLASS_ID(0x73BAB286, 0x77F8FD0C);
