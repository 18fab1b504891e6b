import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut

Item {
    // The plug-in's parameter names. The threshold is shown as the
    // VirtualDub dialog's 0..300 and handed over as that over 300.
    property string thresholdParam: 'threshold'
    property double thresholdDefault: 150
    property double thresholdScale: 300
    property string showParam: 'show not processed area'
    property bool blockUpdate: false

    function setControls() {
        // Shown as it is saved, without writing it back: a value outside
        // the slider's range stays as the project has it.
        // The plug-in reads a value above 1 as the threshold itself (as
        // FFmpeg and melt users write it) and one up to 1 as that over 300.
        blockUpdate = true;
        var saved = filter.getDouble(thresholdParam);
        thresholdSlider.value = saved > 1 ? saved : saved * thresholdScale;
        showCheckBox.checked = filter.getDouble(showParam) >= 0.5;
        blockUpdate = false;
    }

    width: 350
    height: 100
    Component.onCompleted: {
        // MLT's slices (threads above 1) hand the plug-in strips as frames,
        // and each strip's rows are then rebuilt as a frame's: whole frames.
        filter.set('threads', 1);
        if (filter.isNew) {
            filter.set(thresholdParam, thresholdDefault / thresholdScale);
            filter.set(showParam, 0);
            filter.savePreset(preset.parameters);
        }
        setControls();
    }

    GridLayout {
        anchors.fill: parent
        anchors.margins: 8
        columns: 3

        Label {
            text: qsTr('Preset')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.Preset {
            id: preset

            parameters: [thresholdParam, showParam]
            Layout.columnSpan: 2
            onPresetSelected: setControls()
        }

        Label {
            text: qsTr('Threshold')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: thresholdSlider

            objectName: 'thresholdSlider'
            minimumValue: 0
            maximumValue: 300
            stepSize: 1
            decimals: 0
            onValueChanged: {
                if (!blockUpdate)
                    filter.set(thresholdParam, value / thresholdScale);
            }
        }

        Shotcut.UndoButton {
            onClicked: thresholdSlider.value = thresholdDefault
        }

        Item {
            width: 1
        }

        CheckBox {
            id: showCheckBox

            objectName: 'showCheckBox'
            text: qsTr('Show not processed area')
            onCheckedChanged: {
                if (!blockUpdate)
                    filter.set(showParam, checked ? 1 : 0);
            }
        }

        Shotcut.UndoButton {
            onClicked: showCheckBox.checked = false
        }

        Item {
            Layout.fillHeight: true
        }

    }

}
