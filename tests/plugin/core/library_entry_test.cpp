// The library's exports, the descriptor's identity and its two interfaces.
#include <cstring>

#include "max/imr_shader_translation.h"
#include "max/mtl_render_compat.h"
#include "plugin_fixture.h"

namespace {

using test::Desc;
using test::Library;

TEST(LibraryEntry, ExportsAnswerAsTheHostExpects) {
    maxhost::PluginLibrary& lib = Library();
    ASSERT_TRUE(lib.IsLoaded());
    // Asking twice shows that the answers do not depend on how often the host has called.
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(lib.NumberClasses(), 1);
        EXPECT_EQ(lib.Version(), 0x36B02600u);
    }
    // With one class, 0 is the sole valid index; both the first index past the end and a negative
    // one must give null.
    EXPECT_NE(lib.ClassDescAt(0), nullptr);
    EXPECT_EQ(lib.ClassDescAt(1), nullptr);
    EXPECT_EQ(lib.ClassDescAt(-1), nullptr);
    ASSERT_NE(lib.Description(), nullptr);
    EXPECT_STREQ(lib.Description(), "Merovent Patinova");
}

// A failed load reports false and puts the path into the error text, so the message alone tells
// which file was wanted.
TEST(LibraryEntry, LoadingSomethingElseFailsWithTheFileNamed) {
    maxhost::PluginLibrary other;
    std::string err;
    EXPECT_FALSE(other.Load("/nonexistent/patinova2.dlt", &err));
    EXPECT_NE(err.find("/nonexistent/patinova2.dlt"), std::string::npos) << err;
}

TEST(LibraryEntry, DescriptorIdentity) {
    ClassDesc2* cd = Desc();
    EXPECT_EQ(cd->IsPublic(), 1);
    EXPECT_STREQ(cd->ClassName(), "Patinova2");
    EXPECT_STREQ(cd->Category(), "Merovent");
    EXPECT_STREQ(cd->InternalName(), "Patinova2");
    EXPECT_EQ(cd->SuperClassID(), 0xC10u);
    EXPECT_EQ(cd->ClassID(), Class_ID(0x0F6F4E61, 0x4B9D58E1));
    EXPECT_EQ(cd->OkToCreate(nullptr), TRUE);
    EXPECT_EQ(cd->HInstance(), Library().Module());
    EXPECT_EQ(cd->NumParamBlockDescs(), 1);
}

// A returned string lasts only until the next lookup, whether that comes from the library or the
// descriptor. Callers must compare or copy it before asking again, as DescriptorIdentity does by
// finishing each comparison first.
TEST(LibraryEntry, StringLookupsShareOneBuffer) {
    const char* first = Library().Description();
    const char* second = Desc()->ClassName();
    ASSERT_EQ(first, second);          // the same 256-byte buffer
    EXPECT_STREQ(first, "Patinova2");  // the first text is gone
}

TEST(LibraryEntry, InterfacesAreRegisteredWithCoreAndDescriptor) {
    ASSERT_NE(Desc(), nullptr);  // loading the library registers them
    FPInterface* info = GetCOREInterface(IMRSHADERTRANSLATION_CLASSINFO_INTERFACE_ID);
    FPInterface* compat = GetCOREInterface(IMTLRENDER_COMPATIBILITY_MTLBASE_INTERFACEID);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(compat, nullptr);
    // Both routes must lead to the same object, hence pointer comparisons rather than comparisons
    // of content.
    EXPECT_EQ(Desc()->GetInterface(IMRSHADERTRANSLATION_CLASSINFO_INTERFACE_ID), info);
    EXPECT_EQ(Desc()->GetInterface(IMTLRENDER_COMPATIBILITY_MTLBASE_INTERFACEID), compat);
    // The cast is unchecked; it relies on the interface id asked for above to guarantee the type.
    auto* classInfo = static_cast<imrShaderTranslation_ClassInfo*>(info);
    EXPECT_EQ(classInfo->InternalName(), "imrShaderTranslation_ClassInfo");
    EXPECT_EQ(classInfo->GetApplyTypes(), 0x108042u);
    EXPECT_EQ(classInfo->HInstance(), Library().Module());
    EXPECT_EQ(classInfo->OwnerClassDesc(), Desc());
    auto* c = static_cast<IMtlRender_Compatibility_MtlBase*>(compat);
    // The text is matched exactly, and its spelling differs from that of the type name.
    EXPECT_EQ(c->InternalName(), "IMtlRender_Compability_MtlBase");
}

// A renderer's descriptor: only its identity matters here.
class RendererDesc : public ClassDesc {
  public:
    explicit RendererDesc(Class_ID id) : id_(id) {}
    int IsPublic() override { return 1; }
    // The compatibility check is given the descriptor itself, so no renderer ever needs to be
    // created.
    void* Create(BOOL) override { return nullptr; }
    const MCHAR* ClassName() override { return "renderer"; }
    SClass_ID SuperClassID() override { return RENDERER_CLASS_ID; }
    Class_ID ClassID() override { return id_; }
    const MCHAR* Category() override { return ""; }

  private:
    Class_ID id_;
};

TEST(LibraryEntry, CompatibleWithVRayMentalRayAndScanlineOnly) {
    auto* c = static_cast<IMtlRender_Compatibility_MtlBase*>(
        Desc()->GetInterface(IMTLRENDER_COMPATIBILITY_MTLBASE_INTERFACEID));
    ASSERT_NE(c, nullptr);
    // Both halves of the class id must match. (0x73BAB286, 0) shares its first half with an
    // accepted id and is still refused, and (1, 1) is refused although (1, 0) passes.
    struct Case {
        Class_ID id;
        bool ok;
    } cases[] = {
        {Class_ID(0x73BAB286, 0x77F8FD0C), true},
        {Class_ID(0x58F67D6C, 0x4FCF3BC3), true},
        {Class_ID(1, 0), true},
        {Class_ID(0x73BAB286, 0), false},
        {Class_ID(1, 1), false},
        {Class_ID(0, 0), false},
    };
    for (const Case& k : cases) {
        RendererDesc r(k.id);
        EXPECT_EQ(c->IsCompatibleWithRenderer(r), k.ok)
            << std::hex << k.id.PartA() << "," << k.id.PartB();
    }
}

TEST(LibraryEntry, BrowserIconListIsMadeOnce) {
    auto* c = static_cast<IMtlRender_Compatibility_MtlBase*>(
        Desc()->GetInterface(IMTLRENDER_COMPATIBILITY_MTLBASE_INTERFACEID));
    HIMAGELIST first = nullptr, second = nullptr;
    // Starting at -1 proves that the call writes all three indices; a start of 0 would hide a
    // missing write to the first.
    int a = -1, b = -1, d = -1;
    ASSERT_TRUE(c->GetCustomMtlBrowserIcon(first, a, b, d));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(d, 2);
    EXPECT_EQ(ImageList_GetImageCount(first), 3);
    // The second call must return the same handle, still with three images: neither a new list nor
    // the icons appended again, which would make six.
    ASSERT_TRUE(c->GetCustomMtlBrowserIcon(second, a, b, d));
    EXPECT_EQ(first, second);
    EXPECT_EQ(ImageList_GetImageCount(second), 3);
}

}  // namespace
