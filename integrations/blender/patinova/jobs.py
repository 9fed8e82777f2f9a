"""Running a patinova command from an operator: in the interface it runs
in the background with a progress bar in the status area and a Cancel
button (or Esc) that stops the process; from a script (or without a
window) it runs to its end before the operator returns. Either way a
failure reaches the artist as the program's message in the info area and
in a popup, never as a traceback.

An operator using this defines start(context), which returns the Job and a
function taking the job's standard output that finishes the work.

Thread safety: Blender's main thread only; one command runs at a time.
"""

import shutil

import bpy

from . import cli

running = {"job": None, "label": ""}


def report_failure(op, context, text):
    """The message in the info area, the status bar and a popup."""
    op.report({"ERROR"}, "Patinova: %s" % text)
    wm = getattr(context, "window_manager", None)
    # Without a user interface (blender -b) there is nothing to pop up.
    if wm is not None and not bpy.app.background and getattr(context, "window", None):
        def draw(menu, _context):
            for line in _wrap(text, 80):
                menu.layout.label(text=line)
        wm.popup_menu(draw, title="Patinova", icon="ERROR")
    return {"CANCELLED"}


def _wrap(text, width):
    words, lines, line = text.split(), [], ""
    for w in words:
        if line and len(line) + 1 + len(w) > width:
            lines.append(line)
            line = w
        else:
            line = (line + " " + w).strip()
    return lines + [line] if line else lines


class JobOperator:
    """Mix-in for operators that run one patinova command."""

    job_label = "Patinova"
    _timer = None
    _finish = None
    _cleanup = None

    def start(self, context):  # pragma: no cover - defined by the operator
        raise NotImplementedError

    def _begin(self, context):
        if running["job"] is not None:
            raise cli.PatinovaError("%s is still running" % running["label"])
        self._cleanup = []
        job, finish = self.start(context)
        self._finish = finish
        running["job"], running["label"] = job, self.job_label
        return job

    def _end(self, context):
        running["job"], running["label"] = None, ""
        for folder in self._cleanup or []:
            shutil.rmtree(folder, ignore_errors=True)
        self._cleanup = []

    def execute(self, context):
        try:
            job = self._begin(context)
        except Exception as e:  # noqa: B902 - every failure becomes a message
            self._end(context)
            return report_failure(self, context, str(e))
        return self._complete(context, job)

    def _complete(self, context, job):
        """Waits for the job's end and finishes the work with its output."""
        try:
            self._finish(job.finish())
        except Exception as e:  # noqa: B902 - every failure becomes a message
            return report_failure(self, context, str(e))
        finally:
            self._end(context)
        return {"FINISHED"}

    def invoke(self, context, event):
        if bpy.app.background or context.window is None:
            return self.execute(context)
        try:
            self._begin(context)
        except Exception as e:  # noqa: B902 - every failure becomes a message
            self._end(context)
            return report_failure(self, context, str(e))
        wm = context.window_manager
        self._timer = wm.event_timer_add(0.2, window=context.window)
        wm.progress_begin(0, 100)
        wm.modal_handler_add(self)
        self._status(context, 0.0)
        return {"RUNNING_MODAL"}

    def _status(self, context, progress):
        text = "%s: %d%% (Esc or Cancel in the Patinova panel stops it)" % (
            self.job_label, int(progress * 100))
        if context.workspace is not None:
            context.workspace.status_text_set(text)

    def _stop_modal(self, context):
        wm = context.window_manager
        if self._timer is not None:
            wm.event_timer_remove(self._timer)
            self._timer = None
        wm.progress_end()
        if context.workspace is not None:
            context.workspace.status_text_set(None)

    def modal(self, context, event):
        job = running["job"]
        if job is None:
            self._stop_modal(context)
            return {"CANCELLED"}
        if event.type == "ESC" or running.get("cancel"):
            running["cancel"] = False
            job.cancel()
            self._stop_modal(context)
            self._end(context)
            self.report({"WARNING"}, "Patinova: %s cancelled" % self.job_label)
            return {"CANCELLED"}
        if event.type != "TIMER":
            return {"PASS_THROUGH"}
        context.window_manager.progress_update(int(job.progress * 100))
        self._status(context, job.progress)
        if not job.poll():
            return {"PASS_THROUGH"}
        self._stop_modal(context)
        return self._complete(context, job)


class PATINOVA_OT_cancel(bpy.types.Operator):
    """Stop the running Patinova command"""
    bl_idname = "patinova.cancel"
    bl_label = "Cancel"

    @classmethod
    def poll(cls, context):
        return running["job"] is not None

    def execute(self, context):
        running["cancel"] = True
        return {"FINISHED"}
