// placeholder replaced by the UI kit
