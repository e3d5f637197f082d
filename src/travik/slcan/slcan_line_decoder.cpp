#include "slcan_line_decoder.h"

#include <cstring>

namespace travik::slcan {

void SlcanLineDecoder::keep(const char* p, std::size_t size)
{
    if (m_overlong)
        return;
    if (m_length + size > m_buffer.size()) {
        m_overlong = true;
        return;
    }
    if (size > 0)
        std::memcpy(m_buffer.data() + m_length, p, size);
    m_length += size;
}

} // namespace travik::slcan
