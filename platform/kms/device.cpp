#include "platform/kms/device.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#include <xf86drm.h>

#include <cstdio>

namespace {

constexpr int MaxCards = 16;

// The connector's current CRTC and mode, if it is lit.
bool LitCrtc(int fd, const drmModeConnector& connector, KmsDevice& device) {
    if (connector.encoder_id == 0) {
        return false;
    }
    drmModeEncoder* encoder = drmModeGetEncoder(fd, connector.encoder_id);
    if (encoder == nullptr) {
        return false;
    }
    drmModeCrtc* crtc = encoder->crtc_id != 0 ? drmModeGetCrtc(fd, encoder->crtc_id) : nullptr;
    drmModeFreeEncoder(encoder);
    if (crtc == nullptr) {
        return false;
    }
    const bool lit = crtc->mode_valid != 0;
    if (lit) {
        device.crtc = crtc->crtc_id;
        device.mode = crtc->mode;
        device.hadCrtc = true;
        device.savedBuffer = crtc->buffer_id;
        device.savedX = crtc->x;
        device.savedY = crtc->y;
        device.savedMode = crtc->mode;
        device.savedModeValid = true;
    }
    drmModeFreeCrtc(crtc);
    return lit;
}

// A dark connector: its preferred mode (else its first) on a CRTC one of its encoders can
// drive.
bool DarkCrtc(int fd, const drmModeRes& resources, const drmModeConnector& connector,
              KmsDevice& device) {
    if (connector.count_modes <= 0) {
        return false;
    }
    device.mode = connector.modes[0];
    for (int i = 0; i < connector.count_modes; ++i) {
        if ((connector.modes[i].type & DRM_MODE_TYPE_PREFERRED) != 0) {
            device.mode = connector.modes[i];
            break;
        }
    }
    for (int e = 0; e < connector.count_encoders; ++e) {
        drmModeEncoder* encoder = drmModeGetEncoder(fd, connector.encoders[e]);
        if (encoder == nullptr) {
            continue;
        }
        const uint32_t possible = encoder->possible_crtcs;
        drmModeFreeEncoder(encoder);
        for (int c = 0; c < resources.count_crtcs && c < 32; ++c) {
            if ((possible & (1u << c)) != 0) {
                device.crtc = resources.crtcs[c];
                return true;
            }
        }
    }
    return false;
}

// The screen to drive: the lit connector, else the first connected one.
bool PickScreen(int fd, KmsDevice& device) {
    drmModeRes* resources = drmModeGetResources(fd);
    if (resources == nullptr) {
        return false;
    }
    bool found = false;
    for (int pass = 0; pass < 2 && !found; ++pass) {
        for (int i = 0; i < resources->count_connectors && !found; ++i) {
            drmModeConnector* connector = drmModeGetConnectorCurrent(fd, resources->connectors[i]);
            if (connector == nullptr) {
                continue;
            }
            if (connector->connection == DRM_MODE_CONNECTED) {
                device.connector = connector->connector_id;
                found = pass == 0 ? LitCrtc(fd, *connector, device)
                                  : DarkCrtc(fd, *resources, *connector, device);
            }
            drmModeFreeConnector(connector);
        }
    }
    drmModeFreeResources(resources);
    return found;
}

bool DumbBuffers(int fd) {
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
            denied = denied || errno == EACCES || errno == EPERM;
            continue;
        }
        KmsDevice candidate;
        candidate.fd = fd;
        std::snprintf(candidate.path, sizeof candidate.path, "%s", path);
        if (DumbBuffers(fd) && PickScreen(fd, candidate)) {
            if (Master(fd)) {
                device = candidate;
                return DeviceAccess::Opened;
            }
            denied = true;
        }
        close(fd);
    }
    return denied ? DeviceAccess::Denied : DeviceAccess::None;
}

ShowResult ShowBuffer(const KmsDevice& device, uint32_t buffer) {
    uint32_t connector = device.connector;
    drmModeModeInfo mode = device.mode;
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
    drmModeSetCrtc(device.fd, device.crtc, device.savedBuffer, device.savedX, device.savedY,
                   &connector, 1, &mode);
}

void CloseDevice(KmsDevice& device) {
    if (device.fd >= 0) {
        drmDropMaster(device.fd);
        close(device.fd);
    }
    device = KmsDevice{};
}
