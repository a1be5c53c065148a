// The ranks reach the real GStreamer of this machine: the names are the ones its registry
// knows, the sinks ranked out are never picked by its automatic sink, and a rank set by
// whoever started us is kept.
#include "host/linux/audio_sinks.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace orv::host {
namespace {

// The few GStreamer calls the check needs, from the library the multimedia back end loads.
class Gstreamer {
 public:
  Gstreamer() : lib_(dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL)) {
    if (!lib_) return;
    init_ = reinterpret_cast<decltype(init_)>(dlsym(lib_, "gst_init_check"));
    registry_ = reinterpret_cast<decltype(registry_)>(dlsym(lib_, "gst_registry_get"));
    lookup_ = reinterpret_cast<decltype(lookup_)>(dlsym(lib_, "gst_registry_lookup_feature"));
    rank_ = reinterpret_cast<decltype(rank_)>(dlsym(lib_, "gst_plugin_feature_get_rank"));
    unref_ = reinterpret_cast<decltype(unref_)>(dlsym(lib_, "gst_object_unref"));
  }
  bool ready() const { return init_ && registry_ && lookup_ && rank_ && unref_; }
  bool init() const { return init_(nullptr, nullptr, nullptr) != 0; }
  // The feature's rank, or -1 when the registry has no such feature.
  int rankOf(const char* feature) const {
    void* f = lookup_(registry_(), feature);
    if (!f) return -1;
    const int rank = static_cast<int>(rank_(f));
    unref_(f);
    return rank;
  }

 private:
  void* lib_;
  int (*init_)(int*, char***, void**) = nullptr;
  void* (*registry_)() = nullptr;
  void* (*lookup_)(void*, const char*) = nullptr;
  unsigned (*rank_)(void*) = nullptr;
  void (*unref_)(void*) = nullptr;
};

TEST(AudioSinkRanksTest, RanksJackAndOssOutOfTheRealRegistryAndKeepsRanksGivenBefore) {
  // Once per process: GStreamer reads the variable when it starts.
  ::setenv("GST_PLUGIN_FEATURE_RANK", "fakesink:PRIMARY", 1);
  applyAudioSinkRanks();
  Gstreamer gst;
  ASSERT_TRUE(gst.ready()) << "GStreamer, which the multimedia back end uses, is missing";
  ASSERT_TRUE(gst.init());

  constexpr int kNone = 0, kPrimary = 256;
  EXPECT_EQ(gst.rankOf("jackaudiosink"), kNone);
  EXPECT_EQ(gst.rankOf("osssink"), kNone);
  EXPECT_EQ(gst.rankOf("oss4sink"), kNone);
  EXPECT_EQ(gst.rankOf("fakesink"), kPrimary) << "the rank given before ours is kept";
  EXPECT_GT(gst.rankOf("pulsesink"), kNone) << "PulseAudio stays the first choice";
}

}  // namespace
}  // namespace orv::host
