/*
 * Finds a DRM card with a usable screen, shows buffers on it and later puts back what it showed
 * before. OpenDevice tries the cards in order; for each candidate, PickScreen describes the
 * connectors to ChooseScreen and TakeScreen copies the chosen one into a KmsDevice. That struct
 * carries everything the later calls need. RestoreScreen uses its descriptor and saved fields, so
 * it has to run before CloseDevice, which clears them.
 */
#include "platform/kms/device.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#include <xf86drm.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/kms/screen_choice.h"

namespace {

constexpr int MaxCards = 16;

// The CRTC that shows the connector now in a valid mode, or 0.
uint32_t LitCrtc(int fd, const drmModeConnector& connector) {
    // Follows connector to encoder to CRTC; an id of 0 at either step means nothing is attached.
    drmModeEncoder* encoder =
        connector.encoder_id != 0 ? drmModeGetEncoder(fd, connector.encoder_id) : nullptr;
    if (encoder == nullptr) {
        return 0;
    }
    const uint32_t id = encoder->crtc_id;
    drmModeFreeEncoder(encoder);
    drmModeCrtc* crtc = id != 0 ? drmModeGetCrtc(fd, id) : nullptr;
    const bool lit = crtc != nullptr && crtc->mode_valid != 0;
    drmModeFreeCrtc(crtc);
    return lit ? id : 0;
}

// The CRTCs the connector's encoders can drive: encoder by encoder, in the device's order.
std::vector<uint32_t> DrivableCrtcs(int fd, const drmModeRes& resources,
                                    const drmModeConnector& connector) {
    std::vector<uint32_t> crtcs;
    for (int e = 0; e < connector.count_encoders; ++e) {
        drmModeEncoder* encoder = drmModeGetEncoder(fd, connector.encoders[e]);
        if (encoder == nullptr) {
            continue;
        }
        const uint32_t possible = encoder->possible_crtcs;
        drmModeFreeEncoder(encoder);
        // Bit c of the mask stands for position c in resources.crtcs, not for a CRTC id: mask 5
        // with ids 40, 41, 42 gives 40 and 42. The limit of 32 keeps the shift within the mask,
        // and the search drops CRTCs that an earlier encoder already gave.
        for (int c = 0; c < resources.count_crtcs && c < 32; ++c) {
            const uint32_t crtc = resources.crtcs[c];
            if ((possible & (1u << c)) != 0 &&
                std::find(crtcs.begin(), crtcs.end(), crtc) == crtcs.end()) {
                crtcs.push_back(crtc);
            }
        }
    }
    return crtcs;
}

ConnectorState StateOf(int fd, const drmModeRes& resources, const drmModeConnector& connector) {
    ConnectorState state;
    state.connected = connector.connection == DRM_MODE_CONNECTED;
    state.litCrtc = LitCrtc(fd, connector);
    // One entry per mode in the connector's order, because the chosen mode's index is used on
    // connector.modes.
    for (int i = 0; i < connector.count_modes; ++i) {
        state.preferredModes.push_back((connector.modes[i].type & DRM_MODE_TYPE_PREFERRED) != 0);
    }
    state.crtcs = DrivableCrtcs(fd, resources, connector);
    return state;
}

// The chosen screen into `device`; for a lit one, what it shows too, to be put back.
bool TakeScreen(int fd, const drmModeConnector& connector, const ScreenChoice& choice,
                KmsDevice& device) {
    device.connector = connector.connector_id;
    device.crtc = choice.crtc;
    // A dark screen leaves the saved fields at their defaults, which makes RestoreScreen do
    // nothing.
    if (!choice.lit) {
        device.mode = connector.modes[choice.mode];
        return true;
    }
    // Read afresh, since the CRTC may have gone dark after StateOf looked at it; the card is then
    // passed over.
    drmModeCrtc* crtc = drmModeGetCrtc(fd, choice.crtc);
    if (crtc == nullptr || crtc->mode_valid == 0) {
        drmModeFreeCrtc(crtc);
        return false;
    }
    device.mode = crtc->mode;
    device.hadCrtc = true;
    device.savedBuffer = crtc->buffer_id;
    device.savedX = crtc->x;
    device.savedY = crtc->y;
    device.savedMode = crtc->mode;
    device.savedModeValid = true;
    drmModeFreeCrtc(crtc);
    return true;
}

// The screen to drive, by the rule of screen_choice.h.
bool PickScreen(int fd, KmsDevice& device) {
    drmModeRes* resources = drmModeGetResources(fd);
    if (resources == nullptr) {
        return false;
    }
    std::vector<drmModeConnector*> connectors;
    std::vector<ConnectorState> states;
    for (int i = 0; i < resources->count_connectors; ++i) {
        // Asks for the state the kernel already knows, without a new probe of the screen. A
        // connector that cannot be read enters neither vector, so an index into states is also the
        // right one into connectors.
        if (drmModeConnector* c = drmModeGetConnectorCurrent(fd, resources->connectors[i])) {
            connectors.push_back(c);
            states.push_back(StateOf(fd, *resources, *c));
        }
    }
    const std::optional<ScreenChoice> choice = ChooseScreen(states);
    // Runs before the connectors are freed, as it copies the mode out of them.
    const bool found = choice && TakeScreen(fd, *connectors[choice->connector], *choice, device);
    for (drmModeConnector* c : connectors) {
        drmModeFreeConnector(c);
    }
    drmModeFreeResources(resources);
    return found;
}

bool DumbBuffers(int fd) {
    // A failed query counts as no support.
    uint64_t capable = 0;
    return drmGetCap(fd, DRM_CAP_DUMB_BUFFER, &capable) == 0 && capable != 0;
}

// The device's master role: held from the open when no other program held it, or taken now.
bool Master(int fd) {
    return drmIsMaster(fd) != 0 || drmSetMaster(fd) == 0;
}

}  // namespace

DeviceAccess OpenDevice(KmsDevice& device) {
    bool denied = false;
    for (int card = 0; card < MaxCards; ++card) {
        char path[32];
        std::snprintf(path, sizeof path, "%s/card%d", DRM_DIR_NAME, card);
        const int fd = open(path, O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            // A missing node is simply skipped, but a refusal is remembered for the final answer.
            denied = denied || errno == EACCES || errno == EPERM;
            continue;
        }
        // Filled in apart from `device`, so the caller's struct stays untouched unless a card is
        // opened.
        KmsDevice candidate;
        candidate.fd = fd;
        std::snprintf(candidate.path, sizeof candidate.path, "%s", path);
        // The master role is asked for last, so only a card with a usable screen can be reported
        // as denied for lack of it.
        if (DumbBuffers(fd) && PickScreen(fd, candidate)) {
            if (Master(fd)) {
                device = candidate;
                return DeviceAccess::Opened;
            }
            // The search goes on: a later card may still open, and Denied is returned only if none
            // does.
            denied = true;
        }
        close(fd);
    }
    return denied ? DeviceAccess::Denied : DeviceAccess::None;
}

ShowResult ShowBuffer(const KmsDevice& device, uint32_t buffer) {
    // drmModeSetCrtc takes non-const pointers, hence the local copies.
    uint32_t connector = device.connector;
    drmModeModeInfo mode = device.mode;
    // errno is read right after this call, so nothing that could change it may come between.
    const int result = drmModeSetCrtc(device.fd, device.crtc, buffer, 0, 0, &connector, 1, &mode);
    // Every call on a device that went away fails with ENODEV.
    return result == 0       ? ShowResult::Shown
           : errno == ENODEV ? ShowResult::Gone
                             : ShowResult::Refused;
}

void RestoreScreen(const KmsDevice& device) {
    if (device.fd < 0 || !device.hadCrtc || !device.savedModeValid) {
        return;
    }
    uint32_t connector = device.connector;
    drmModeModeInfo mode = device.savedMode;
    // The saved x and y matter when the old buffer is larger than the mode and the screen showed
    // only a part of it.
    drmModeSetCrtc(device.fd, device.crtc, device.savedBuffer, device.savedX, device.savedY,
                   &connector, 1, &mode);
}

void CloseDevice(KmsDevice& device) {
    if (device.fd >= 0) {
        // Needs the descriptor still open, so it comes before close.
        drmDropMaster(device.fd);
        close(device.fd);
    }
    // Back to fd -1, so a second CloseDevice or a late RestoreScreen does nothing.
    device = KmsDevice{};
}
