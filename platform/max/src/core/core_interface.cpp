// The one core interface of the process. This file is built into the shared
// core library so that the host and every plug-in it loads share it.
#include "max/core_interface.h"

#include "max/inode.h"
#include "pv/user_folders.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <map>
#include <set>
#include <vector>

namespace {

// Each node owns its children through unique_ptr, so destroying a node destroys everything below
// it.
class SceneNode : public INode {
  public:
    explicit SceneNode(std::string name, ULONG id = 0) : name_(std::move(name)), id_(id) {}
    const MCHAR* GetName() override { return name_.c_str(); }
    ULONG GetGBufID() override { return id_; }
    void SetGBufID(ULONG id) override { id_ = id; }
    int NumberOfChildren() override { return static_cast<int>(children_.size()); }
    INode* GetChildNode(int i) override {
        return i >= 0 && i < NumberOfChildren() ? children_[i].get() : nullptr;
    }
    // The returned pointer is borrowed. It stays valid while later additions regrow the vector,
    // because only the unique_ptr moves and not the node; Clear ends its life.
    INode* Add(const std::string& name, ULONG id) {
        children_.push_back(std::make_unique<SceneNode>(name, id));
        return children_.back().get();
    }
    void Clear() { children_.clear(); }

  private:
    std::string name_;
    ULONG id_;
    std::vector<std::unique_ptr<SceneNode>> children_;
};

LogSink g_log_sink = nullptr;

class SystemLog : public LogSys {
  public:
    // Entries longer than the buffer are cut to 1023 characters plus the terminator. An installed
    // sink receives each formatted entry, repeats included; only the stderr path filters repeats,
    // and it leaves the title out.
    void LogEntry(DWORD type, BOOL, const MCHAR* title, const MCHAR* format, ...) override {
        if (format == nullptr) return;
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (g_log_sink != nullptr) {
            g_log_sink(type, title != nullptr ? title : "", text);
            return;
        }
        // The same entry (several maps reading one defaults file) is shown once.
        if (!shown_.insert(std::to_string(type) + text).second) return;
        // The error bit is tested first, so an entry flagged as both error and warning is shown as
        // an error.
        const char* level = (type & SYSLOG_ERROR) != 0  ? "error"
                            : (type & SYSLOG_WARN) != 0 ? "warning"
                                                        : "info";
        std::fprintf(stderr, "patinova: %s: %s\n", level, text);
    }

  private:
    // Keys are the type in decimal followed by the formatted text, so one text logged as a warning
    // and later as an error is printed both times.
    std::set<std::string> shown_;
};

class CoreInterface : public Interface {
  public:
    LogSys* Log() override { return &log_; }
    INode* GetRootNode() override { return &root_; }
    // Nodes go directly under the root, and a null name becomes an empty one. The caller must not
    // delete the result.
    INode* CreateSceneNode(const MCHAR* name, ULONG gbufId) override {
        return root_.Add(name != nullptr ? name : "", gbufId);
    }
    // Pointers obtained from CreateSceneNode dangle after this; the root itself stays.
    void DeleteAllSceneNodes() override { root_.Clear(); }

    // A folder is resolved on its first request and then kept, so a path given to SetDir earlier
    // takes precedence. Other folder numbers yield an empty string. The returned pointer refers to
    // the stored string and holds until SetDir changes that entry.
    const MCHAR* GetDir(int which) override {
        auto it = dirs_.find(which);
        if (it == dirs_.end()) {
            std::string d;
            // The folders every program of the system resolves alike.
            if (which == APP_PLUGCFG_DIR)
                d = pv::config_folder("patinova");
            else if (which == APP_TEMP_DIR)
                d = pv::temp_folder();
            it = dirs_.emplace(which, d).first;
        }
        return it->second.c_str();
    }
    // Trailing separators are trimmed but one character is always left: "/tmp//" becomes "/tmp"
    // while "/" stays. A null path stores an empty string, which GetDir then returns instead of
    // the default folder.
    void SetDir(int which, const char* path) override {
        std::string p = path ? path : "";
        while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
        dirs_[which] = p;
    }
    Class_ID GetCurrentRendererClassID() override { return renderer_; }
    void SetCurrentRendererClassID(Class_ID id) override { renderer_ = id; }
    TimeValue GetTime() override { return time_; }
    void SetTime(TimeValue t) override { time_ = t; }
    BOOL IsAnimateOn() override { return animate_; }
    void SetAnimateMode(BOOL on) override { animate_ = on ? TRUE : FALSE; }

    FPInterface* GetInterface(Interface_ID id) override {
        for (FPInterface* f : interfaces_)
            if (f->GetID() == id) return f;
        return nullptr;
    }
    // Refuses null and an ID that is already taken, so GetInterface has at most one match. The
    // object is not owned and must stay alive while registered.
    bool RegisterInterface(FPInterface* fpi) override {
        if (fpi == nullptr || GetInterface(fpi->GetID()) != nullptr) return false;
        interfaces_.push_back(fpi);
        return true;
    }
    // Matches by address and not by ID, so an object whose registration was refused cannot remove
    // the one that holds its ID.
    void UnregisterInterface(FPInterface* fpi) override {
        for (auto it = interfaces_.begin(); it != interfaces_.end(); ++it)
            if (*it == fpi) {
                interfaces_.erase(it);
                return;
            }
    }

  private:
    SystemLog log_;
    SceneNode root_{"Scene Root"};
    std::map<int, std::string> dirs_;
    Class_ID renderer_ = SCANLINE_RENDERER_CLASS_ID;
    TimeValue time_ = 0;
    BOOL animate_ = FALSE;
    std::vector<FPInterface*> interfaces_;
};

}  // namespace

// Passing null returns logging to stderr.
void SetLogSink(LogSink sink) {
    g_log_sink = sink;
}

Interface* GetCOREInterface() {
    // Function-local: plug-ins register interfaces during their static
    // initialisation, which may run before this file's statics.
    static CoreInterface core;
    return &core;
}

FPInterface* GetCOREInterface(Interface_ID id) {
    return GetCOREInterface()->GetInterface(id);
}
