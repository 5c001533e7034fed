#include "modules/lensgrab/still_capture.h"

#include "modules/lensgrab/camera_device.h"
#include "platform/camera_api.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <mutex>
#include <utility>

namespace lensgrab {

namespace {

// A camera's first frames come while its exposure is still settling (often
// black); the picture is taken after these.
constexpr int kCameraWarmUpFrames = 5;
// How long one wait for a frame lasts, and how many waits make up the time a
// camera has to deliver before the capture counts as failed (10 s in all).
constexpr GstClockTime kFrameWait = 200 * GST_MSECOND;
constexpr int kFrameWaits = 50;

std::once_flag gstInitOnce;
bool gstReady = false;
std::string gstInitError;

void InitGstreamer()
{
    GError* error = nullptr;
    gstReady = gst_init_check(nullptr, nullptr, &error) != FALSE;
    if (!gstReady) {
        gstInitError = error != nullptr ? error->message : "GStreamer could not be started";
        g_clear_error(&error);
    }
}

StillResult Failure(int code, std::string detail)
{
    StillResult result;
    result.code = code;
    result.detail = std::move(detail);
    return result;
}

// An error message GStreamer posted, with a code by its kind; takes the message.
StillResult FromErrorMessage(GstMessage* message)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    int code = CameraCaptureFailed;
    if (error != nullptr && error->domain == GST_RESOURCE_ERROR) {
        if (error->code == GST_RESOURCE_ERROR_NOT_FOUND)
            code = CameraNoDevice;
        else if (error->code == GST_RESOURCE_ERROR_BUSY)
            code = CameraBusy;
    }
    StillResult result = Failure(code, error != nullptr ? error->message : "The camera reported an error");
    g_clear_error(&error);
    g_free(debug);
    gst_message_unref(message);
    return result;
}

// Owns the pipeline; stops it and lets go of it however the capture ends.
class Pipeline {
public:
    Pipeline() : pipeline_(gst_pipeline_new("lensgrab")) {}
    ~Pipeline()
    {
        if (pipeline_ != nullptr) {
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            gst_object_unref(pipeline_);
        }
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    GstElement* get() const { return pipeline_; }

    // A new element in the pipeline, or null when its plugin is not installed.
    GstElement* Add(const char* factory)
    {
        GstElement* element = gst_element_factory_make(factory, nullptr);
        if (element != nullptr)
            gst_bin_add(GST_BIN(pipeline_), element);
        return element;
    }

private:
    GstElement* pipeline_;
};

}  // namespace

StillResult CaptureStill(const std::string& device)
{
    std::call_once(gstInitOnce, InitGstreamer);
    if (!gstReady)
        return Failure(CameraCaptureFailed, gstInitError);

    const bool testPicture = device == TestPictureDevice;
    Pipeline pipeline;
    if (pipeline.get() == nullptr)
        return Failure(CameraCaptureFailed, "GStreamer could not make a pipeline");

    const char* const sourceName = testPicture ? "videotestsrc" : "v4l2src";
    GstElement* source = pipeline.Add(sourceName);
    GstElement* convert = pipeline.Add("videoconvert");
    GstElement* encoder = pipeline.Add("jpegenc");
    GstElement* sink = pipeline.Add("appsink");
    for (auto [element, name] : {std::pair{source, sourceName}, std::pair{convert, "videoconvert"},
                                 std::pair{encoder, "jpegenc"}, std::pair{sink, "appsink"}}) {
        if (element == nullptr)
            return Failure(CameraCaptureFailed, std::string("GStreamer's element \"") + name + "\" is not installed");
    }
    // The device is a property, never part of a pipeline text.
    if (!testPicture)
        g_object_set(source, "device", device.c_str(), nullptr);
    // Keep only the newest frame and take frames as fast as they come.
    g_object_set(sink, "max-buffers", 1u, "drop", TRUE, "sync", FALSE, "emit-signals", FALSE, nullptr);
    if (!gst_element_link_many(source, convert, encoder, sink, nullptr))
        return Failure(CameraCaptureFailed, "The camera's picture format cannot be turned into a JPEG");

    GstBus* bus = gst_element_get_bus(pipeline.get());
    StillResult result;
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        GstMessage* error = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        result = error != nullptr ? FromErrorMessage(error) : Failure(CameraCaptureFailed, "The camera could not be started");
        gst_object_unref(bus);
        return result;
    }

    const int warmUp = testPicture ? 0 : kCameraWarmUpFrames;
    int frames = 0;
    result = Failure(CameraCaptureFailed, "The camera sent no picture");
    for (int wait = 0; wait < kFrameWaits; ++wait) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), kFrameWait);
        if (sample == nullptr) {
            if (GstMessage* error = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR); error != nullptr) {
                result = FromErrorMessage(error);
                break;
            }
            if (gst_app_sink_is_eos(GST_APP_SINK(sink))) {
                result = Failure(CameraCaptureFailed, "The camera stopped sending pictures");
                break;
            }
            continue;
        }
        if (frames++ < warmUp) {
            gst_sample_unref(sample);
            continue;
        }
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            result = StillResult{};
            result.jpeg.assign(map.data, map.data + map.size);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        break;
    }
    gst_object_unref(bus);
    return result;
}

}  // namespace lensgrab
