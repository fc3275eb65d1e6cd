var SlideTimer = 0;
var StopReq = 0;
var PreloadImg = new Image();
var ImgExif = null;
var PageWidth = 0;
var PageHeight = 0;
var SectImgnumt = 0;

function DrawList() {
  var first = PageIx * PageStep;
  for (var i = 0; i < PageStep; i++) {
    var img = document.images["imglist" + (i + 1)];
    if (!img) continue;
    var n = first + i;
    if (n < ImgCount) {
      img.src = ImgPrevFiles[n];
      img.style.visibility = "visible";
    } else {
      img.style.visibility = "hidden";
    }
  }
}

function DrawSect(aSectIx) {
  var first = aSectIx * SectPageStep;
  for (var i = 0; i < SectPageStep; i++) {
    var img = document.images["imgsect" + (i + 1)];
    var desc = document.getElementById("imgdesc" + (i + 1));
    var n = first + i;
    if (n < SectImgCount) {
      if (img) {
        img.src = SectPrevFiles[n];
        img.style.visibility = "visible";
      }
      if (desc) {
        var text = SectDescs[n];
        if (SectImgnumt) text += " (" + SectImgNums[n] + ")";
        desc.innerHTML = text;
      }
    } else {
      if (img) img.style.visibility = "hidden";
      if (desc) desc.innerHTML = "&nbsp;";
    }
  }
}

function ShowSect(aSectIx) {
  window.location.href = PxoFiles[aSectIx];
}

function DoOnImgLoad() {
  ImgLoaded = 4;
}

function HighCurrListItem() {
  for (var i = 0; i < PageCount; i++) {
    var link = document.getElementById("pg_" + i);
    if (link) link.style.fontWeight = (i == PageIx) ? "bold" : "normal";
  }
}

function IsOpera() {
  return navigator.userAgent.indexOf("Opera") != -1;
}

function IsMsie() {
  return !IsOpera() && navigator.userAgent.indexOf("MSIE") != -1;
}

function IsMoz() {
  return !IsOpera() && !IsMsie() && navigator.userAgent.indexOf("Gecko") != -1;
}

function DrawImg(aImgIx, aSlide) {
  var next = (aImgIx + 1) % ImgCount;
  var preload = document.getElementById("divpreload");
  ImgLoaded = 0;
  if (preload) {
    preload.innerHTML = "<img src=\"" + ImgFiles[next] + "\" onload=\"DoOnImgLoad()\">";
  } else {
    PreloadImg = new Image();
    PreloadImg.onload = DoOnImgLoad;
    PreloadImg.src = ImgFiles[next];
  }
  var img = document.images["imgprev"];
  if (img) img.src = ImgFiles[aImgIx];
  var desc = document.getElementById("imgdesc");
  if (desc) desc.innerHTML = ImgDescs[aImgIx];
  var exif = document.getElementById("imgexif");
  if (exif) exif.innerHTML = ImgExif ? ImgExif[aImgIx] : "";
  var info = document.getElementById("imginfo");
  if (info) info.innerHTML = "Obrázek " + (aImgIx + 1) + " z " + ImgCount;
  if (!aSlide) {
    var page = Math.floor(aImgIx / PageStep);
    if (page != PageIx) {
      PageIx = page;
      DrawList();
      HighCurrListItem();
    }
  }
  var nextLink = document.getElementById("a_nextimg");
  if (nextLink) nextLink.style.visibility = (aImgIx < ImgCount - 1) ? "visible" : "hidden";
  var prevLink = document.getElementById("a_previmg");
  if (prevLink) prevLink.style.visibility = (aImgIx > 0) ? "visible" : "hidden";
}

function NextImg() {
  if (ImgIx < ImgCount - 1) {
    ImgIx++;
    FilterDrawImg(ImgIx, 0);
  }
}

function PrevImg() {
  if (ImgIx > 0) {
    ImgIx--;
    FilterDrawImg(ImgIx, 0);
  }
}

function DoSlide() {
  SlideTimer = 0;
  if (StopReq) return;
  if (ImgLoaded == 4) {
    ImgIx = (ImgIx + 1) % ImgCount;
    FilterDrawImg(ImgIx, 1);
  }
  SlideTimer = setTimeout("DoSlide()", SlideInterval);
}

function SetSlideCaption() {
  var link = document.getElementById("a_slide");
  if (link) link.innerHTML = "Spustit slide-show";
}

function StopSlide() {
  StopReq = 1;
  if (SlideTimer) clearTimeout(SlideTimer);
  SlideTimer = 0;
  SetSlideCaption();
}

function StartSlide() {
  StopReq = 0;
  var link = document.getElementById("a_slide");
  if (link) link.innerHTML = "Zastavit slide-show";
  SlideTimer = setTimeout("DoSlide()", SlideInterval);
}

function SlideControl() {
  if (SlideTimer) {
    StopSlide();
  } else {
    StartSlide();
  }
}

function DrawPageMenu() {
  var menu = document.getElementById("pagemenu");
  if (!menu) return;
  var html = "";
  for (var i = 0; i < PageCount; i++) {
    html += "<a id=\"pg_" + i + "\" href=\"javascript:PageIx=" + i +
      ";DrawList();HighCurrListItem();\" style=\"" + SkinFontStyle + "\">" + (i + 1) + "</a> ";
  }
  menu.innerHTML = html;
  HighCurrListItem();
}

function DrawSectMenu() {
  var menu = document.getElementById("sectmenu");
  if (!menu) return;
  var html = "";
  for (var i = 0; i < SectPageCount; i++) {
    html += "<a id=\"sect_" + i + "\" href=\"javascript:SectPageIx=" + i +
      ";DrawSect(SectPageIx);HighSectListItem();\" style=\"" + SkinFontStyle + "\">" + (i + 1) +
      "</a> ";
  }
  menu.innerHTML = html;
  HighSectListItem();
}

function HighSectListItem() {
  for (var i = 0; i < SectPageCount; i++) {
    var link = document.getElementById("sect_" + i);
    if (link) link.style.fontWeight = (i == SectPageIx) ? "bold" : "normal";
  }
}

function CalcPageHeight(aPageSpace, aMin) {
  PageHeight = Math.max(aMin, aPageSpace + ImgHeight);
}

function CalcPageWidth(aPageSpace, aMin) {
  PageWidth = Math.max(aMin, aPageSpace + ImgWidth);
}
