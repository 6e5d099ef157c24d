// The per-sample shading context: one thread's miState, texture space and
// result records, set for each sample before the output node runs; the host
// services of services.cpp reach it through the state the plug-ins hand back.
#include <cstring>

#include "stand_in_host/network_impl.h"

namespace vek::host {

namespace {

// Runs the output node and copies its channels; both kinds of sample end here,
// kept inline so the swatch's sample pays no call for the sharing.
__attribute__((always_inline)) inline bool run_output(ShadingContext::Impl &c, float *channels) {
    c.opacity = {1, 1, 1, 1};
    c.opacity_set = false;
    c.state.shader = nullptr;
    const auto *out = static_cast<const unsigned char *>(c.run(*c.network->output_node, c.network->output_result_at));
    if (c.network->colour_at >= 0) {
        // A colour output: its four floats in one copy.
        std::memcpy(channels, out + c.network->colour_at, 16);
        return c.opacity_set;
    }
    for (const Channel &ch : c.network->channels) {
        if (ch.type == ValueType::scalar) {
            std::memcpy(channels, out + ch.offset, 4);
        } else if (ch.type == ValueType::tag) {
            miTag t;
            std::memcpy(&t, out + ch.offset, 4);
            *channels = static_cast<float>(t);
        } else {
            int i;
            std::memcpy(&i, out + ch.offset, 4);
            *channels = static_cast<float>(i);
        }
        ++channels;
    }
    return c.opacity_set;
}

}  // namespace

ShadingContext::ShadingContext(const Network &network) : impl_(std::make_unique<Impl>()) {
    Impl &c = *impl_;
    std::memset(&c.state, 0, sizeof c.state);
    c.network = &network.impl();
    c.results.assign(c.network->result_words, 0);
    c.tex_list[0] = {0, 0, 0};
    c.state.tex_list = c.tex_list;
    c.state.tex_count = c.network->scene_instances ? 2 : 1;
    c.state.instance = object_tag;
}

ShadingContext::~ShadingContext() {
    if (current_context() == impl_.get()) current_context() = nullptr;
}

bool ShadingContext::shade(miVector point, float u, float v, float *channels) {
    Impl &c = *impl_;
    current_context() = &c;
    c.state.point = point;
    c.state.instance = object_tag;
    c.tex_list[0] = {u, v, 0.0f};
    return run_output(c, channels);
}

bool ShadingContext::shade(const SurfaceHit &hit, float *channels) {
    Impl &c = *impl_;
    current_context() = &c;
    c.state.point = hit.point;
    c.state.instance = hit.instance;
    c.tex_list[0] = {hit.u, hit.v, 0.0f};
    c.tex_list[1] = hit.object_point;
    return run_output(c, channels);
}

const miColor &ShadingContext::opacity() const { return impl_->opacity; }
const void *ShadingContext::node_result(int node) const {
    return impl_->results.data() + impl_->network->result_offset[node];
}

}  // namespace vek::host
