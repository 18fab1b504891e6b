import QtQuick 2.0
import org.shotcut.qml 1.0

Metadata {
    type: Metadata.Filter
    name: qsTr('Deinterlace: Fendrel')
    keywords: qsTr('deinterlace interlaced fields comb virtualdub', 'search keywords for the Deinterlace: Fendrel video filter') + ' deinterlace: fendrel'
    objectName: 'fendrel'
    mlt_service: 'frei0r.fendrel'
    qml: 'ui.qml'
    // Projects saved with the frei0r effect open with this panel; new ones
    // get the native filter, Deinterlace (Fendrel).
    isHidden: true
}
